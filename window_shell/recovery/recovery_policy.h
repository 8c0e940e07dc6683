#pragma once
// When the page is gone, what to load again: after a crash of the web content process,
// after a main-frame load that failed for want of the network, and on a growing timer
// while the server cannot be reached. Toolkit-free, so that the decisions can be tested on
// their own; the backend carries them out (its failures/recovery.*).

#include <chrono>
#include <optional>
#include <string>

namespace halvora::shell::recovery {

enum class CrashAction {
  reload_shown_page,  // the first crash (after a quiet spell): the page that was shown
  load_first_page,    // it crashed again soon after: the window's first page instead
  give_up,            // that crashed soon too: leave the window as it is, no crash loop
};

// Decides per crash. A crash counts as soon after the one before when the page did not
// come back in between (no main-frame load was committed since), or came back less than
// `repeat_window` before it; such crashes make one run.
class CrashRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds DEFAULT_REPEAT_WINDOW{5000};

  explicit CrashRecovery(std::chrono::milliseconds repeat_window = DEFAULT_REPEAT_WINDOW)
      : repeat_window_(repeat_window) {}

  CrashAction on_crash(Clock::time_point now);
  // A main-frame load was committed: the page is back.
  void load_committed(Clock::time_point now);

 private:
  std::chrono::milliseconds repeat_window_;
  bool crashed_before_ = false;
  std::optional<Clock::time_point> back_since_;  // the page's return after the last crash
  int repeats_ = 0;                              // crashes in the current run, less one
};

// A main-frame load that failed for a network reason is tried again once the system
// reports the network back, and only then: no timer, no loop. A failure for any other
// reason (a refused navigation, a cancelled load, a download) waits for nothing.
class OfflineRetry {
 public:
  // A main-frame load of `address` failed; `network_failure` tells whether for want of
  // the network. The latest failure is the one to retry.
  void load_failed(std::string address, bool network_failure);
  // A page (not the shell's error page, which commits under the failed address) has been
  // committed: whatever was waiting is moot.
  void load_committed() { waiting_.reset(); }
  // The system's network monitor changed; `available` is its answer now. Returns the
  // address to load again, at most once per failure.
  std::optional<std::string> network_changed(bool available);

  const std::optional<std::string>& waiting() const { return waiting_; }

 private:
  std::optional<std::string> waiting_;
};

// The quiet retry of an address whose server could not be reached: each failure of the
// same address in a row waits longer (2, 4, 8 … s, at most a minute); another address
// starts again from the shortest wait.
class BackOffRetry {
 public:
  struct Step {
    std::chrono::seconds delay;  // before loading the address again
    bool first;                  // the first failure of this address in a row
  };
  Step load_failed(const std::string& address);
  // A page was committed, or the failure is of another kind: no more retries.
  void stop() {
    address_.reset();
    attempts_ = 0;
  }
  const std::optional<std::string>& address() const { return address_; }

 private:
  std::optional<std::string> address_;
  int attempts_ = 0;  // failures of address_ in a row, less one
};

}  // namespace halvora::shell::recovery
