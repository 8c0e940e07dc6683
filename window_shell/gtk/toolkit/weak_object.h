#pragma once
#include <glib-object.h>

#include "toolkit/owned.h"

namespace halvora::shell::gtk {

// A weak reference to a GObject, shareable across threads. get() is main-thread only:
// the strong reference it returns (empty once the object has gone) is dropped there.
class WeakObject {
 public:
  explicit WeakObject(gpointer object) { g_weak_ref_init(&ref_, object); }
  ~WeakObject() { g_weak_ref_clear(&ref_); }
  WeakObject(const WeakObject&) = delete;
  WeakObject& operator=(const WeakObject&) = delete;
  template <class T = GObject>
  Owned<T> get() {
    return Owned<T>(static_cast<T*>(g_weak_ref_get(&ref_)));
  }

 private:
  GWeakRef ref_;
};

}  // namespace halvora::shell::gtk
