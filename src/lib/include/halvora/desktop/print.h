#pragma once
// Print requests: put the page's own title back, then open the print dialog exactly once.
//
// A request is started on the main thread when the page shows the print signal. Two
// events race to open the dialog: the completion of the title restore script (main
// thread) and a fallback wait of PRINT_FALLBACK_DELAY on a detached thread of its own.
// The request's flag, `print_handled`, decides the race: whoever exchanges it from false
// to true first acts; once it is true the request is over (printed or cancelled).

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

inline constexpr std::string_view TITLE_RESTORE_SCRIPT =
    "if (document.title === \"__halvora_print__\") { document.title = window.__hvPrintTitle || "
    "\"Halvora\"; } 0;";

inline constexpr std::chrono::milliseconds PRINT_FALLBACK_DELAY{400};

enum class FallbackDecision { print, cancel };

// The fallback's decision from the page address read at the signal and again after the
// wait (nullopt when a read failed): print when both reads give the same text or both
// failed, cancel otherwise.
FallbackDecision decide_fallback(const std::optional<std::string>& at_signal,
                                 const std::optional<std::string>& after_wait);

// Starts a print request for `view` and returns at once, without blocking on the wait.
// Returns the request's flag, which turns true once the dialog was requested or the
// request cancelled (for observation; the request keeps its own share).
std::shared_ptr<const std::atomic<bool>> start_print_request(
    const std::shared_ptr<shell::WebView>& view);

// Opens the print dialog unless this request's flag is already set. Any thread.
void open_print_panel_once(shell::WebView& view, std::atomic<bool>& print_handled);

}  // namespace halvora::desktop
