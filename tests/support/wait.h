#pragma once
// Waiting on a condition with a deadline, for tests that meet the shell's own threads.

#include <chrono>
#include <memory>
#include <thread>

#include "fake_window_shell.h"

namespace halvora::testing {

// A generous bound for anything that should happen within a second or so.
inline constexpr std::chrono::milliseconds GENEROUS_TIMEOUT{10'000};

// Polls `condition` until it holds or `timeout` has passed; returns its last value.
template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout = GENEROUS_TIMEOUT) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Drops the view's pending script completions, then waits until the test's handle is the
// only one left, that is until every print request's fallback thread has let go of it.
inline bool release_and_wait(const std::shared_ptr<FakeWebView>& view,
                             std::chrono::milliseconds timeout = GENEROUS_TIMEOUT) {
  view->drop_completions();
  return wait_until([&view] { return view.use_count() == 1; }, timeout);
}

}  // namespace halvora::testing
