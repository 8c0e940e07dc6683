#pragma once
// "plugin:app|...": what the application is, and listeners for its events.

#include <optional>
#include <string>

#include <halvora/window_shell/commands.h>

#include "commands/event_router.h"

namespace halvora::shell::commands {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
  // How this build was packaged ("deb"), or nullopt when it was not.
  std::optional<std::string> bundle_type;
  // The version of the window shell itself.
  std::string shell_version;
};

// The AppInfo of this build: the configuration's identity, and the packaging and window
// shell versions compiled into the command library.
struct AppIdentity {
  std::string_view name, version, identifier;
};
AppInfo build_app_info(AppIdentity identity);

// name, version, identifier, bundle_type, shell_version, supports_multiple_windows,
// register_listener / remove_listener (application events: the shell's own, such as deep
// links and menu or tray activations, through `events`).
void add_app_commands(CommandTable& table, AppInfo info, EventRouter& events);

}  // namespace halvora::shell::commands
