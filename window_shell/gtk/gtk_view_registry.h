#pragma once
// The windows and web views the page command channel serves, by label. Weak: a closed
// window simply stops being found. Main thread only.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "weak_object.h"

namespace halvora::shell::gtk {

class ViewRegistry {
 public:
  // One window with its one web view; both carry `label`.
  void add(const std::string& label, GtkWindow* window, WebKitWebView* view) {
    entries_[label] =
        Entry{std::make_shared<WeakObject>(window), std::make_shared<WeakObject>(view)};
  }
  // New strong references (release with g_object_unref), or null when gone.
  GtkWindow* window(std::string_view label) { return get<GtkWindow>(label, &Entry::window); }
  WebKitWebView* view(std::string_view label) { return get<WebKitWebView>(label, &Entry::view); }
  // The labels of the windows still open.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (auto& [label, entry] : entries_) {
      if (gpointer object = entry.window->get()) {
        out.push_back(label);
        g_object_unref(object);
      }
    }
    return out;
  }

 private:
  struct Entry {
    std::shared_ptr<WeakObject> window;
    std::shared_ptr<WeakObject> view;
  };
  template <class T>
  T* get(std::string_view label, std::shared_ptr<WeakObject> Entry::*member) {
    auto it = entries_.find(label);
    return it == entries_.end() ? nullptr : static_cast<T*>((it->second.*member)->get());
  }
  std::map<std::string, Entry, std::less<>> entries_;
};

// Holds a strong reference for a scope.
template <class T>
class Ref {
 public:
  explicit Ref(T* object) : object_(object) {}
  ~Ref() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_;
};

}  // namespace halvora::shell::gtk
