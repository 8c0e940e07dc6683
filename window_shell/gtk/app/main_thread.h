#pragma once
// Getting work onto the GTK main thread. Background threads never touch GTK directly:
// they post work here, and wait for it only where the contract says they do.

#include <glib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <halvora/window_shell/result.h>

namespace halvora::shell::gtk {

// Remembers the thread that runs the event loop, and that the loop is (about to be)
// running. Called once, before the loop starts.
void set_main_thread();
bool on_main_thread();

// Marks the end of the event loop: posted work may never run from now on, so waits in
// run_on_main_and_wait whose work has not started give up, and later ones do not begin.
// Called on the main thread when the loop ends.
void mark_main_loop_ended();

// Runs `work` on the main thread from the event loop, from any thread; never inside the
// caller.
void post_to_main(std::function<void()> work);

// post_to_main as a value the shell's logic keeps (its main-thread poster). Independent of
// any object: the idle source lives in GLib's default main context.
std::function<void(std::function<void()> work)> main_thread_poster();

namespace detail {
// One lock and one condition for every wait on the main thread, so that the end of the
// loop can wake them all. main_loop_ended_locked() needs wait_mutex() held.
std::mutex& wait_mutex();
std::condition_variable& wait_condition();
bool main_loop_ended_locked();
}  // namespace detail

// Runs `work` (which returns a Result) on the main thread and waits for its result:
// directly when called there, otherwise from the event loop while the caller blocks.
// When the event loop has ended, or ends before the work has started, the caller gets an
// error instead and the work never runs (so it may refer to the caller's stack); work
// already running is waited for.
template <class F>
auto run_on_main_and_wait(F&& work) -> decltype(work()) {
  using R = decltype(work());
  if (on_main_thread()) return work();
  struct Call {
    bool started = false;     // guarded by detail::wait_mutex()
    bool abandoned = false;   // guarded by detail::wait_mutex()
    std::optional<R> result;  // guarded by detail::wait_mutex()
  };
  auto call = std::make_shared<Call>();
  {
    std::lock_guard lock(detail::wait_mutex());
    if (detail::main_loop_ended_locked()) return fail("the event loop has ended");
  }
  post_to_main([call, &work] {
    {
      std::lock_guard lock(detail::wait_mutex());
      if (call->abandoned) return;  // the caller has gone: `work` refers to nothing now
      call->started = true;
    }
    R value = work();
    {
      std::lock_guard lock(detail::wait_mutex());
      call->result.emplace(std::move(value));
    }
    detail::wait_condition().notify_all();
  });
  std::unique_lock lock(detail::wait_mutex());
  detail::wait_condition().wait(lock, [&] {
    return call->result.has_value() || (detail::main_loop_ended_locked() && !call->started);
  });
  if (call->result) return std::move(*call->result);
  call->abandoned = true;
  return fail("the event loop has ended");
}

}  // namespace halvora::shell::gtk
