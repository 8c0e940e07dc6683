// Print requests: the title restore script, the 400 ms fallback wait, and the one print.
#include <halvora/desktop/print.h>

#include <system_error>
#include <thread>
#include <utility>

#include <halvora/base/diagnostics.h>

namespace halvora::desktop {
namespace {

constexpr std::string_view TITLE_RESTORE_FAILED = "Baslik geri konamadi: ";
constexpr std::string_view PRINT_FAILED = "Yazdirma penceresi acilamadi: ";

// The page's address, fragment included, or nullopt when it cannot be read. Any thread.
std::optional<std::string> read_address(shell::WebView& view) {
  shell::Result<url::Url> current = view.current_url();
  if (!current) return std::nullopt;
  return std::string(current->href());
}

// Runs on a detached thread of its own, which owns the handle, the flag share and the
// address read at the signal, and releases them when it ends.
void fallback_wait(std::shared_ptr<shell::WebView> view,
                   std::shared_ptr<std::atomic<bool>> print_handled,
                   std::optional<std::string> at_signal) {
  // Never shorter than the delay: an interrupted sleep goes on to the same deadline.
  const auto deadline = std::chrono::steady_clock::now() + PRINT_FALLBACK_DELAY;
  while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);

  const std::optional<std::string> after_wait = read_address(*view);
  if (decide_fallback(at_signal, after_wait) == FallbackDecision::print) {
    open_print_panel_once(*view, *print_handled);
  } else {
    // Cancelled: a completion that comes later finds the flag set and does nothing.
    print_handled->store(true, std::memory_order_release);
  }
}

}  // namespace

FallbackDecision decide_fallback(const std::optional<std::string>& at_signal,
                                 const std::optional<std::string>& after_wait) {
  return at_signal == after_wait ? FallbackDecision::print : FallbackDecision::cancel;
}

std::shared_ptr<const std::atomic<bool>> start_print_request(
    const std::shared_ptr<shell::WebView>& view) {
  auto print_handled = std::make_shared<std::atomic<bool>>(false);

  shell::Result<> requested = view->evaluate_script(
      TITLE_RESTORE_SCRIPT,
      [view, print_handled](std::string) { open_print_panel_once(*view, *print_handled); });
  if (!requested) {
    // No fallback wait: the title is left to the page's own backup timer.
    diagnostic(TITLE_RESTORE_FAILED, requested.error().message);
    open_print_panel_once(*view, *print_handled);
    return print_handled;
  }

  std::optional<std::string> at_signal = read_address(*view);
  try {
    std::thread(fallback_wait, view, print_handled, std::move(at_signal)).detach();
  } catch (const std::system_error&) {
    // No thread could be started: the restore completion alone opens the dialog.
  }
  return print_handled;
}

void open_print_panel_once(shell::WebView& view, std::atomic<bool>& print_handled) {
  if (print_handled.exchange(true, std::memory_order_acq_rel)) return;
  if (shell::Result<> printed = view.print(); !printed) {
    diagnostic(PRINT_FAILED, printed.error().message);
  }
}

}  // namespace halvora::desktop
