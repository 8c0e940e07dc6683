#pragma once
// The one registry of windows by label, for the shell's App and the page command channel
// alike; a window's web view is found from the window (web_view_of). Weak: a closed
// window simply stops being found. Main thread only.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/weak_object.h"
#include "window/window_content.h"

namespace halvora::shell::gtk {

class ViewRegistry {
 public:
  // A window with its one web view (see set_web_view); a later window with the same label
  // takes its place.
  void add(const std::string& label, GtkWindow* window) {
    windows_[label] = std::make_shared<WeakObject>(window);
  }
  // New strong references (release with g_object_unref), or null when gone.
  GtkWindow* window(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : static_cast<GtkWindow*>(it->second->get());
  }
  WebKitWebView* view(std::string_view label) {
    GtkWindow* window = this->window(label);
    if (window == nullptr) return nullptr;
    WebKitWebView* view = web_view_of(window);
    if (view != nullptr) g_object_ref(view);
    g_object_unref(window);
    return view;
  }
  // The labels of the windows still open.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (auto& [label, window] : windows_) {
      if (gpointer object = window->get()) {
        out.push_back(label);
        g_object_unref(object);
      }
    }
    return out;
  }

 private:
  std::map<std::string, std::shared_ptr<WeakObject>, std::less<>> windows_;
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
