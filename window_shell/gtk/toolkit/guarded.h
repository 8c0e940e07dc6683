#pragma once
// Calls into the shell's handlers from toolkit callbacks: nothing they throw may reach
// GLib, so every such call goes through here.

#include <utility>

namespace halvora::shell::gtk {

// Returns what `f` returns, or `on_exception` when it throws.
template <class F, class R>
R guarded(F&& f, R on_exception) noexcept {
  try {
    return std::forward<F>(f)();
  } catch (...) {
    return on_exception;
  }
}

// For handlers without a result.
template <class F>
void guarded(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (...) {
  }
}

}  // namespace halvora::shell::gtk
