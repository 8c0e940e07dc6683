// The shell's side of the page bridge: the script it installs, and the reading of the
// title signals the script sends.
#include <algorithm>

#include <halvora/base/diagnostics.h>
#include <halvora/bridge/page_bridge_script.h>
#include <halvora/desktop/page_bridge.h>
#include <halvora/desktop/print.h>

namespace halvora::desktop {
namespace {

constexpr std::string_view OPEN_FAILED = "Harici adres acilamadi: ";

}  // namespace

std::string_view page_bridge_script() { return bridge::PAGE_BRIDGE_SCRIPT; }

TitleSignal read_title_signal(std::string_view title) {
  if (title.starts_with(OPEN_SIGNAL)) {
    // The address exactly as the title holds it: no trimming, decoding or parsing.
    const std::string_view address = title.substr(OPEN_SIGNAL.size());
    const bool openable = std::ranges::any_of(
        OPEN_SIGNAL_PREFIXES,
        [address](std::string_view prefix) { return address.starts_with(prefix); });
    if (openable) return OpenRequest{address};
    return OrdinaryTitle{};
  }
  if (title == PRINT_SIGNAL) return PrintRequest{};
  return OrdinaryTitle{};
}

void handle_title_change(shell::ExternalOpener& opener, const std::shared_ptr<shell::WebView>& view,
                         std::string_view title) {
  const TitleSignal signal = read_title_signal(title);
  if (const auto* open = std::get_if<OpenRequest>(&signal)) {
    // The title is left to the page's own timer.
    if (shell::Result<> opened = opener.open_url(open->address); !opened) {
      diagnostic(OPEN_FAILED, opened.error().message);
    }
  } else if (std::holds_alternative<PrintRequest>(signal)) {
    start_print_request(view);
  }
}

}  // namespace halvora::desktop
