#pragma once
// Deep links: addresses of the shell's own scheme, routed to pages of the application.

#include <string>
#include <vector>

#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

// The application target for one deep-link address: the host (when not empty) as the
// first path segment, then the path, then the query with its "?". Scheme, credentials,
// port and fragment are ignored; nothing is decoded.
std::string deep_link_target(const url::Url& address);

// Routes `addresses` in order, each with its own navigation of the main window. Without
// a main window the delivery is dropped.
void navigate_deep_links(shell::App& app, const std::vector<url::Url>& addresses);

// Installs the listener that routes every later delivery.
void register_deep_links(shell::App& app);

}  // namespace halvora::desktop
