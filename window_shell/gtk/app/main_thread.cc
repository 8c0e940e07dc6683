#include "app/main_thread.h"

#include <atomic>
#include <memory>

#include "toolkit/guarded.h"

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

namespace {
// Work on its way to the main thread. GLib hands the pointer over under locks of its own,
// which a thread sanitizer does not see: the release store and acquire load of `posted`
// state the hand-over in terms it does see.
struct Posted {
  std::function<void()> work;
  std::atomic<bool> posted{false};
};
}  // namespace

void post_to_main(std::function<void()> work) {
  // Always from the event loop, never inside the caller, even on the main thread: a
  // caller such as a print request's completion must return before the work runs.
  auto* heap = new Posted{std::move(work)};
  heap->posted.store(true, std::memory_order_release);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* posted = static_cast<Posted*>(data);
        if (posted->posted.load(std::memory_order_acquire)) guarded(posted->work);
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<Posted*>(data); });
}

std::function<void(std::function<void()> work)> main_thread_poster() {
  return [](std::function<void()> work) { post_to_main(std::move(work)); };
}

}  // namespace halvora::shell::gtk
