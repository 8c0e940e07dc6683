/*
 * Decides what to load again from state kept between calls, so the caller must report commits as
 * well as failures.
 */
#include "recovery/recovery_policy.h"

#include <utility>

#include "recovery/error_page.h"

namespace halvora::shell::recovery {

CrashAction CrashRecovery::on_crash(Clock::time_point now) {
  // With the default window, crashes at 0, 3 and 4 s without a commit between them give reload,
  // first page, give up.
  const bool soon_after = crashed_before_ && (!back_since_ || now - *back_since_ < repeat_window_);
  repeats_ = soon_after ? repeats_ + 1 : 0;
  crashed_before_ = true;
  back_since_.reset();
  switch (repeats_) {
    case 0:
      return CrashAction::reload_shown_page;
    case 1:
      return CrashAction::load_first_page;
    default:
      return CrashAction::give_up;
  }
}

void CrashRecovery::load_committed(Clock::time_point now) {
  if (crashed_before_) back_since_ = now;
}

void OfflineRetry::load_failed(std::string address, bool network_failure) {
  if (network_failure) {
    waiting_ = std::move(address);
  } else {
    waiting_.reset();
  }
}

std::optional<std::string> OfflineRetry::network_changed(bool available) {
  if (!available || !waiting_) return std::nullopt;
  return std::exchange(waiting_, std::nullopt);
}

BackOffRetry::Step BackOffRetry::load_failed(const std::string& address) {
  // An empty address_ differs from every string, so the first failure after stop() waits 2 s
  // again.
  const bool first = address_ != address;
  attempts_ = first ? 0 : attempts_ + 1;
  address_ = address;
  return Step{error_page::back_off_delay(attempts_), first};
}

}  // namespace halvora::shell::recovery
