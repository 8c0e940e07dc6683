#include "main_thread.h"

#include <atomic>
#include <memory>

#include "guarded.h"

namespace halvora::shell::gtk {
namespace {
std::atomic<std::thread::id> main_thread_id{};
bool loop_ended = false;  // guarded by detail::wait_mutex()
}  // namespace

namespace detail {
std::mutex& wait_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::condition_variable& wait_condition() {
  static std::condition_variable condition;
  return condition;
}
bool main_loop_ended_locked() { return loop_ended; }
}  // namespace detail

void set_main_thread() {
  main_thread_id.store(std::this_thread::get_id());
  std::lock_guard lock(detail::wait_mutex());
  loop_ended = false;
}

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void mark_main_loop_ended() {
  {
    std::lock_guard lock(detail::wait_mutex());
    loop_ended = true;
  }
  detail::wait_condition().notify_all();
}

void post_to_main(std::function<void()> work) {
  // Always from the event loop, never inside the caller, even on the main thread: a
  // caller such as a print request's completion must return before the work runs.
  auto* heap = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded(*static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace halvora::shell::gtk
