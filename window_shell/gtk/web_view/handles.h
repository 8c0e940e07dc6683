#pragma once
// Handles to the GTK backend's windows and web views: usable and destroyable from any
// thread, they may outlive what they stand for.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include <halvora/window_shell/window_shell.h>

#include "toolkit/weak_object.h"

namespace halvora::shell::gtk {

// A handle to a web view that may outlive it. Usable and destroyable from any thread;
// the view itself is only touched on the main thread.
class WebViewHandle final : public WebView {
 public:
  explicit WebViewHandle(WebKitWebView* view);
  ~WebViewHandle() override;
  WebViewHandle(const WebViewHandle&) = delete;
  WebViewHandle& operator=(const WebViewHandle&) = delete;

  Result<> evaluate_script(std::string_view script) override;
  Result<> evaluate_script(std::string_view script, ScriptCompletion on_done) override;
  Result<> navigate(const url::Url& target) override;
  Result<url::Url> current_url() override;
  Result<> reload() override;
  Result<> print() override;

 private:
  // The live view, held for the caller; empty once it is gone. Main thread only.
  Owned<WebKitWebView> acquire() const;
  std::shared_ptr<WeakObject> ref_;
};

class WindowHandle final : public Window {
 public:
  WindowHandle(std::string label, GtkWindow* window, WebKitWebView* view);
  ~WindowHandle() override;
  WindowHandle(const WindowHandle&) = delete;
  WindowHandle& operator=(const WindowHandle&) = delete;

  std::string label() const override { return label_; }
  std::shared_ptr<WebView> web_view() override { return view_; }
  Result<bool> is_fullscreen() override;
  Result<> set_fullscreen(bool fullscreen) override;

 private:
  Owned<GtkWindow> acquire() const;
  std::string label_;
  std::shared_ptr<WeakObject> window_;
  std::shared_ptr<WebViewHandle> view_;
};

}  // namespace halvora::shell::gtk
