#pragma once
// How the backend owns toolkit objects, said one way everywhere:
//
//   A reference a scope holds is a g_autoptr (a string a g_autofree), handed on with
//   g_steal_pointer; a reference an object keeps as a member, or a function returns, is an
//   Owned<T>.
//
// Owned<T> holds GObjects. A new value of another kind that a function makes for its caller
// (a string, a boxed value) is returned as GLib returns it, transfer full, straight into the
// caller's g_autofree or g_autoptr.
//
// Two kinds of reference are neither. A floating one (a new widget, a new GVariant, a new
// WebKitUserMessage) belongs to nobody until it is sunk, so it goes straight to the call that
// sinks it. One handed to GLib with a destroy notify (a signal's or an idle source's data)
// belongs to that notify.

#include <glib-object.h>

#include <utility>

namespace halvora::shell::gtk {

// One strong reference to a GObject; T is its instance type (GtkWindow, WebKitDownload...).
// Copying adds a reference, moving hands it over, destruction drops it. Used on the thread
// the object belongs to, like the object itself.
template <class T>
class Owned {
 public:
  Owned() = default;
  // Takes over a reference the caller holds: a new object, or a transfer-full result.
  explicit Owned(T* full) noexcept : object_(full) {}
  // A reference of its own to an object someone else holds (a transfer-none result).
  static Owned ref(T* borrowed) { return Owned(add_ref(borrowed)); }

  Owned(const Owned& other) : object_(add_ref(other.object_)) {}
  Owned(Owned&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // By value: the copy or move is made first, so assigning an Owned to itself keeps it.
  Owned& operator=(Owned other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Owned() {
    if (object_ != nullptr) g_object_unref(object_);
  }

  T* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Hands the reference on (to a transfer-full parameter, or a g_autoptr); holds none after.
  [[nodiscard]] T* release() noexcept { return std::exchange(object_, nullptr); }
  // Drops the reference now rather than at the end of the owner's life.
  void reset() noexcept { Owned().swap(*this); }
  void swap(Owned& other) noexcept { std::swap(object_, other.object_); }

 private:
  static T* add_ref(T* object) {
    return object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr;
  }

  T* object_ = nullptr;
};

}  // namespace halvora::shell::gtk
