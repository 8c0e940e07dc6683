#pragma once
// The navigation policy: moving the page inside the application, deciding every
// navigation of the main web view, and refusing new windows.
//
// Each decision is a pure function of its address (resolve_app_target,
// classify_navigation, classify_new_window); the handlers below carry the decision out.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

// Address prefixes that may be handed to the system's handlers, tried in this order.
inline constexpr std::array<std::string_view, 5> EXTERNAL_URL_PREFIXES = {
    "whatsapp:", "mailto:", "tel:", "https:", "http:"};

// Schemes that always stay in the window.
inline constexpr std::array<std::string_view, 3> IN_WINDOW_SCHEMES = {"about", "blob", "data"};

// The five hosts an https navigation may stay in the window on, compared whole:
// APP_HOST, the site domain, the YouTube embed host, the Vimeo player host and the
// Supabase project host, in this order.
const std::array<std::string_view, 5>& in_window_hosts();

// True when `address` begins with one of EXTERNAL_URL_PREFIXES (byte prefixes,
// case-sensitive, no trimming, no parsing).
bool is_openable_external(std::string_view address);

// ---------------------------------------------------------------------------------------
// In-app navigation.

// True for an address of the application itself: https, host APP_HOST, no port, no user
// name and no password.
bool is_app_address(const url::Url& address);

// Joins `target` (an application path, with or without its leading '/', perhaps with a
// query) to APP_ORIGIN by concatenation and parses it. nullopt when the result does not
// parse or is not an application address.
std::optional<url::Url> resolve_app_target(std::string_view target);

// Moves the window's page to `target`, a path of the application. A target that would
// leave the application origin is refused with a diagnostic line and success.
shell::Result<> navigate(shell::Window& window, std::string_view target);

// ---------------------------------------------------------------------------------------
// Navigation decisions.

// What the policy does with an address it does not keep in the window.
struct StayInWindow {
  friend bool operator==(const StayInWindow&, const StayInWindow&) = default;
};
struct OpenExternally {  // refuse, and hand `address` to the system's default handler
  std::string address;
  friend bool operator==(const OpenExternally&, const OpenExternally&) = default;
};
struct RefuseUnsupported {  // refuse, and report `scheme`
  std::string scheme;
  friend bool operator==(const RefuseUnsupported&, const RefuseUnsupported&) = default;
};
struct DownloadInPage {  // refuse the window; run `script` in the main page instead
  std::string script;
  friend bool operator==(const DownloadInPage&, const DownloadInPage&) = default;
};

using NavigationVerdict = std::variant<StayInWindow, OpenExternally, RefuseUnsupported>;
using NewWindowVerdict = std::variant<DownloadInPage, OpenExternally, RefuseUnsupported>;

// The decision for one navigation of the main web view.
NavigationVerdict classify_navigation(const url::Url& target);

// The navigation handler of the main web view.
shell::NavigationDecision decide_navigation(shell::App& app, const url::Url& target);

// ---------------------------------------------------------------------------------------
// New-window requests.

// An address of the application's API: an http or https address on APP_HOST whose path
// begins with "/api/".
bool is_api_address(const url::Url& address);

// The script that makes the page download `address` through a link with an empty
// download attribute.
std::string anchor_download_script(const url::Url& address);

// The decision for one new-window request.
NewWindowVerdict classify_new_window(const url::Url& target);

// The new-window handler of the main web view: always deny.
shell::NewWindowResponse handle_new_window(shell::App& app, const url::Url& target,
                                           const shell::WindowFeatures& features);

}  // namespace halvora::desktop
