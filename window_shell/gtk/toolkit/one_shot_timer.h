#pragma once
// A timeout that runs once, held by its owner: starting it again replaces the one waiting,
// and it is removed when cancelled and when the owner goes, so that it never runs for an
// owner that is gone. Main thread only.

#include <glib.h>

#include <functional>
#include <utility>

#include "toolkit/guarded.h"

namespace halvora::shell::gtk {

class OneShotTimer {
 public:
  OneShotTimer() = default;
  ~OneShotTimer() { cancel(); }
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

  // Runs `fire` once, `ms` milliseconds from now, in place of what was waiting.
  void start(guint ms, std::function<void()> fire) {
    cancel();
    fire_ = std::move(fire);
    id_ = g_timeout_add(ms, on_timeout, this);
  }
  void cancel() {
    if (id_ != 0) g_source_remove(id_);
    id_ = 0;
    fire_ = nullptr;
  }
  bool pending() const { return id_ != 0; }

 private:
  static gboolean on_timeout(gpointer data) {
    auto* self = static_cast<OneShotTimer*>(data);
    self->id_ = 0;
    // Taken out first: what it runs may start the timer again.
    std::function<void()> fire = std::move(self->fire_);
    self->fire_ = nullptr;
    if (fire) guarded(fire);
    return G_SOURCE_REMOVE;
  }

  guint id_ = 0;
  std::function<void()> fire_;
};

}  // namespace halvora::shell::gtk
