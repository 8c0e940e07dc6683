#pragma once
// Getting work onto the GTK main thread. Background threads never touch GTK directly:
// they post work here, and wait for it only where the contract says they do.

#include <glib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace halvora::shell::gtk {

// Remembers the thread that runs the event loop. Called once, before the loop starts.
void set_main_thread();
bool on_main_thread();

// Runs `work` on the main thread from the event loop, from any thread; never inside the
// caller.
void post_to_main(std::function<void()> work);

// Runs `work` on the main thread and waits for its result: directly when called there,
// otherwise from the event loop while the caller blocks.
template <class F>
auto run_on_main_and_wait(F&& work) -> decltype(work()) {
  using R = decltype(work());
  if (on_main_thread()) return work();
  struct Call {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<R> result;
  };
  auto call = std::make_shared<Call>();
  post_to_main([call, &work] {
    R value = work();
    std::lock_guard lock(call->mutex);
    call->result.emplace(std::move(value));
    call->done.notify_one();
  });
  std::unique_lock lock(call->mutex);
  call->done.wait(lock, [&] { return call->result.has_value(); });
  return std::move(*call->result);
}

}  // namespace halvora::shell::gtk
