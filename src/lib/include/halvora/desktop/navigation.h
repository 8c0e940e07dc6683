#pragma once
// The navigation policy: moving the page inside the application, deciding every
// navigation of the main web view, and refusing new windows.

#include <array>
#include <string_view>

#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

// Address prefixes that may be handed to the system's handlers, tried in this order.
inline constexpr std::array<std::string_view, 5> EXTERNAL_URL_PREFIXES = {
    "whatsapp:", "mailto:", "tel:", "https:", "http:"};

// Schemes that always stay in the window.
inline constexpr std::array<std::string_view, 3> IN_WINDOW_SCHEMES = {"about", "blob", "data"};

// The five hosts an https navigation may stay in the window on, compared whole.
const std::array<std::string_view, 5>& in_window_hosts();

// True when `address` begins with one of EXTERNAL_URL_PREFIXES (byte prefixes,
// case-sensitive, no trimming, no parsing).
bool is_openable_external(std::string_view address);

// Moves the window's page to `target`, a path of the application. A target that would
// leave the application origin is refused with a diagnostic line and success.
shell::Result<> navigate(shell::Window& window, std::string_view target);

// The navigation handler of the main web view.
shell::NavigationDecision decide_navigation(shell::App& app, const url::Url& target);

// The new-window handler of the main web view: always deny.
shell::NewWindowResponse handle_new_window(shell::App& app, const url::Url& target,
                                           const shell::WindowFeatures& features);

}  // namespace halvora::desktop
