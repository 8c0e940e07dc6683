// Navigation decisions: what stays in the window, what goes to the system's handlers and
// what is refused.
#include <algorithm>
#include <string>

#include <halvora/config/build_settings.h>
#include <halvora/desktop/constants.h>
#include <halvora/desktop/navigation.h>

#include "external_step.h"

namespace halvora::desktop {
namespace {

constexpr std::string_view EXTERNAL_OPEN_FAILED =
    "Harici baglanti sistem tarayicisinda acilamadi: ";

constexpr std::array<std::string_view, 5> IN_WINDOW_HOSTS = {
    APP_HOST, config::SITE_DOMAIN, config::YOUTUBE_EMBED_HOST, config::VIMEO_PLAYER_HOST,
    config::SUPABASE_PROJECT_HOST};

// An https address on one of the in-window hosts, with no port and no user name. The
// password is not examined.
bool is_in_window_https(const url::Url& target) {
  const std::optional<std::string_view> host = target.host();
  return target.scheme() == "https" && !target.port() && target.username().empty() && host &&
         std::ranges::find(IN_WINDOW_HOSTS, *host) != IN_WINDOW_HOSTS.end();
}

}  // namespace

const std::array<std::string_view, 5>& in_window_hosts() { return IN_WINDOW_HOSTS; }

bool is_openable_external(std::string_view address) {
  return std::ranges::any_of(EXTERNAL_URL_PREFIXES, [address](std::string_view prefix) {
    return address.starts_with(prefix);
  });
}

NavigationVerdict classify_navigation(const url::Url& target) {
  if (std::ranges::find(IN_WINDOW_SCHEMES, target.scheme()) != IN_WINDOW_SCHEMES.end()) {
    return StayInWindow{};
  }
  if (is_in_window_https(target)) return StayInWindow{};
  return open_externally_or_refuse<NavigationVerdict>(target);
}

shell::NavigationDecision decide_navigation(shell::App& app, const url::Url& target) {
  const NavigationVerdict verdict = classify_navigation(target);
  if (std::holds_alternative<StayInWindow>(verdict)) return shell::NavigationDecision::allow;
  carry_out_external_step(app, verdict, EXTERNAL_OPEN_FAILED);
  return shell::NavigationDecision::deny;
}

}  // namespace halvora::desktop
