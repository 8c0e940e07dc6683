/*
 * Picks a service's page script by its exact registered name; a name not listed gives an empty
 * view, meaning there is no script.
 */
#include "commands/page_scripts.h"

#include <halvora/window_shell/commands/opener_links_script.h>
#include <halvora/window_shell/commands/shell_open_links_script.h>

namespace halvora::shell::commands {

std::string_view service_page_script(std::string_view service_name) {
  if (service_name == "shell") return SHELL_OPEN_LINKS_SCRIPT;
  if (service_name == "opener") return OPENER_LINKS_SCRIPT;
  return {};
}

}  // namespace halvora::shell::commands
