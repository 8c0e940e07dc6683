#pragma once
// The page side of the bridge talks to the shell by setting the document title to short
// signals; this is the shell's side.

#include <array>
#include <memory>
#include <string_view>
#include <variant>

#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

inline constexpr std::string_view OPEN_SIGNAL = "__halvora_open__:";
inline constexpr std::string_view PRINT_SIGNAL = "__halvora_print__";

// Prefixes an open signal's address must begin with: EXTERNAL_URL_PREFIXES without http.
inline constexpr std::array<std::string_view, 4> OPEN_SIGNAL_PREFIXES = {
    "whatsapp:", "mailto:", "tel:", "https:"};

// The page bridge script, installed in every top-level document of the main web view.
std::string_view page_bridge_script();

// What one title means to the shell.
struct OrdinaryTitle {  // not a signal, or an open signal whose address may not be opened
  friend bool operator==(const OrdinaryTitle&, const OrdinaryTitle&) = default;
};
struct OpenRequest {  // an open signal: `address` is the title after the open prefix
  std::string_view address;
  friend bool operator==(const OpenRequest&, const OpenRequest&) = default;
};
struct PrintRequest {  // exactly the print signal
  friend bool operator==(const PrintRequest&, const PrintRequest&) = default;
};
using TitleSignal = std::variant<OrdinaryTitle, OpenRequest, PrintRequest>;

// Reads `title`. An OpenRequest's address views into `title`.
TitleSignal read_title_signal(std::string_view title);

// The title-changed handler of the main web view. `opener` opens open-signal addresses.
void handle_title_change(shell::ExternalOpener& opener, const std::shared_ptr<shell::WebView>& view,
                         std::string_view title);

}  // namespace halvora::desktop
