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
  // The window or its web view, held for the caller; empty when closed.
  Owned<GtkWindow> window(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? Owned<GtkWindow>() : it->second->get<GtkWindow>();
  }
  Owned<WebKitWebView> view(std::string_view label) {
    Owned<GtkWindow> window = this->window(label);
    return Owned<WebKitWebView>::ref(window ? web_view_of(window.get()) : nullptr);
  }
  // The labels of the windows still open.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (auto& [label, window] : windows_) {
      if (window->get()) out.push_back(label);
    }
    return out;
  }

 private:
  std::map<std::string, std::shared_ptr<WeakObject>, std::less<>> windows_;
};

}  // namespace halvora::shell::gtk
