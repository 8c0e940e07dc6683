#pragma once
// The page scripts the plug-in services place in the top-level document of every page,
// ahead of the page's own scripts. They call the shell through the page command channel
// like any page script, under the same capability and scopes.

#include <string_view>

namespace halvora::shell::commands {

// The page script of the service registered as `service_name`, or "" when it has none:
// "shell" (links with target "_blank") and "opener" (those and Control/Shift clicks).
std::string_view service_page_script(std::string_view service_name);

}  // namespace halvora::shell::commands
