// libFuzzer target: deep links. The input is parsed as a URL, as the shell parses a delivered
// address; its application target must join APP_ORIGIN into an address of the application
// (never another host, port or scheme), which is what the main window then loads.
#include <halvora/desktop/deep_links.h>
#include <halvora/desktop/navigation.h>
#include <halvora/url/url.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool condition, const char* what, std::string_view detail) {
  if (condition) return;
  std::fprintf(stderr, "deep link: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvora;
  if (size > 4096) return -1;  // addresses arrive on a command line or over D-Bus
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const url::ParseResult address = url::parse(text);
  if (!address) return 0;
  const std::string target = desktop::deep_link_target(*address);
  // The target carries no fragment: the address's fragment is left out.
  require(target.find('#') == std::string::npos, "fragment in target", target);
  const auto resolved = desktop::resolve_app_target(target);
  require(resolved.has_value(), "target does not resolve", target);
  require(desktop::is_app_address(*resolved), "target leaves the application", resolved->href());
  require(!resolved->fragment().has_value(), "fragment after resolution", resolved->href());
  return 0;
}
