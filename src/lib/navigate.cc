// In-app navigation: the application path joined to APP_ORIGIN, checked, and loaded.
#include <string>

#include <halvora/base/diagnostics.h>
#include <halvora/config/application_page.h>
#include <halvora/desktop/constants.h>
#include <halvora/desktop/navigation.h>

namespace halvora::desktop {
namespace {

constexpr std::string_view INVALID_TARGET = "Gecersiz gezinme hedefi: ";

}  // namespace

bool is_app_address(const url::Url& address) {
  // The build settings make APP_ORIGIN an https origin without a port: it parses.
  static const url::ParseResult app_origin = url::parse(APP_ORIGIN);
  return app_origin && config::has_origin_of(address, *app_origin) && address.username().empty() &&
         address.password().empty();
}

std::optional<url::Url> resolve_app_target(std::string_view target) {
  // Plain concatenation, never resolution against a base: the path always begins with
  // '/', so the joined text keeps APP_ORIGIN's host whatever the target holds.
  std::string text(APP_ORIGIN);
  if (!target.starts_with('/')) text.push_back('/');
  text.append(target);

  url::ParseResult parsed = url::parse(text);
  if (!parsed || !is_app_address(*parsed)) return std::nullopt;
  return *parsed;
}

shell::Result<> navigate(shell::Window& window, std::string_view target) {
  const std::optional<url::Url> address = resolve_app_target(target);
  if (!address) {
    diagnostic(INVALID_TARGET, target);
    return {};
  }
  return window.web_view()->navigate(*address);
}

}  // namespace halvora::desktop
