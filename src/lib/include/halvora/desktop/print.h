#pragma once
// Print requests: put the page's own title back, then open the print dialog exactly once.

#include <atomic>
#include <memory>
#include <string_view>

#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

inline constexpr std::string_view TITLE_RESTORE_SCRIPT =
    "if (document.title === \"__halvora_print__\") { document.title = window.__hvPrintTitle || "
    "\"Halvora\"; } 0;";

// Starts a print request for `view` and returns at once.
void start_print_request(const std::shared_ptr<shell::WebView>& view);

// Opens the print dialog unless this request's flag is already set.
void open_print_panel_once(shell::WebView& view, std::atomic<bool>& print_handled);

}  // namespace halvora::desktop
