/*
 * Gives callers handles to a window and its web view in place of the GTK objects themselves. A
 * handle keeps a shared weak reference, and a call turns it into an owned one for just as long as
 * it works, so a closed object yields an error or no action. Script, navigation, reload and
 * fullscreen calls refuse other threads, while reading the address runs on the main thread and
 * waits, and printing is posted there. Scripts and navigations also consult the view's ViewState,
 * because they may have to wait for the first page.
 */
#include "web_view/handles.h"

#include <string>
#include <utility>

#include "app/main_thread.h"
#include "web_view/first_page.h"
#include "web_view/print.h"
#include "web_view/web_view_owner.h"

namespace halvora::shell::gtk {

// --- WebViewHandle ---------------------------------------------------------------------

WebViewHandle::WebViewHandle(WebKitWebView* view) : ref_(std::make_shared<WeakObject>(view)) {}
// Drops only this handle's share of the weak reference; a print still posted keeps its own.
WebViewHandle::~WebViewHandle() = default;

Owned<WebKitWebView> WebViewHandle::acquire() const { return ref_->get<WebKitWebView>(); }

Result<> WebViewHandle::evaluate_script(std::string_view script) {
  return evaluate_script(script, nullptr);
}

Result<> WebViewHandle::evaluate_script(std::string_view script, ScriptCompletion on_done) {
  if (!on_main_thread()) return fail("scripts are evaluated from the main thread only");
  Owned<WebKitWebView> view = acquire();
  if (!view) return fail("the web view is closed");
  ViewState* state = state_of(view.get());
  // A view without an owner has no state and runs the script at once. The flag stays set after the
  // first finished load, so scripts sent during later loads are not queued.
  if (state != nullptr && !state->first_load_finished) {
    state->queued_scripts.emplace_back(script);  // its completion is dropped
  } else {
    evaluate_now(view.get(), script, std::move(on_done));
  }
  // Success means queued or handed over, not that the script ran without error.
  return {};
}

Result<> WebViewHandle::navigate(const url::Url& target) {
  if (!on_main_thread()) return fail("navigation is requested from the main thread only");
  Owned<WebKitWebView> view = acquire();
  if (!view) return fail("the web view is closed");
  load_or_hold(view.get(), state_of(view.get()), std::string(target.href()));
  return {};
}

Result<> WebViewHandle::reload() {
  if (!on_main_thread()) return fail("a reload is requested from the main thread only");
  Owned<WebKitWebView> view = acquire();
  if (!view) return fail("the web view is closed");
  WebViewOwner* owner = WebViewOwner::of(view.get());
  // A restart ends the call here, since a page that does not answer would not run the script
  // below. Before the first load finishes, that script is queued like any other.
  const bool restarted = owner != nullptr && owner->unresponsive().restart_if_unresponsive();
  // A page that answers reloads itself: it hears that it is left, as with any reload.
  if (!restarted) return evaluate_script("window.location.reload()");
  return {};
}

Result<url::Url> WebViewHandle::current_url() {
  // Capturing `this` works because the caller blocks until the lambda has run.
  return run_on_main_and_wait([this]() -> Result<url::Url> {
    Owned<WebKitWebView> view = acquire();
    if (!view) return fail("the web view is closed");
    const char* uri = webkit_web_view_get_uri(view.get());
    const std::string text = uri != nullptr ? uri : "";
    if (text.empty()) return fail("the web view has no address");
    auto parsed = url::parse(text);
    if (!parsed)
      return fail("the web view's address does not parse: " + std::string(parsed.error()));
    return std::move(parsed).value();
  });
}

Result<> WebViewHandle::print() {
  // The dialog always opens from the event loop, never inside the caller, and the posted
  // work holds only a weak reference: the view may be gone by the time it runs.
  post_to_main([ref = ref_] {
    if (Owned<WebKitWebView> view = ref->get<WebKitWebView>()) run_print_dialog(view.get());
  });
  // Success means only that the request was posted; if the view closes first, no dialog appears.
  return {};
}

// --- WindowHandle ----------------------------------------------------------------------

WindowHandle::WindowHandle(std::string label, GtkWindow* window, WebKitWebView* view)
    : label_(std::move(label)),
      window_(std::make_shared<WeakObject>(window)),
      view_(std::make_shared<WebViewHandle>(view)) {}
WindowHandle::~WindowHandle() = default;

Owned<GtkWindow> WindowHandle::acquire() const { return window_->get<GtkWindow>(); }

Result<bool> WindowHandle::is_fullscreen() {
  if (!on_main_thread()) return fail("the window is asked from the main thread only");
  Owned<GtkWindow> window = acquire();
  if (!window) return fail("the window is closed");
  return static_cast<bool>(gtk_window_is_fullscreen(window.get()));
}

Result<> WindowHandle::set_fullscreen(bool fullscreen) {
  if (!on_main_thread()) return fail("the window is changed from the main thread only");
  Owned<GtkWindow> window = acquire();
  if (!window) return fail("the window is closed");
  // GTK passes this on as a request to the window system, so is_fullscreen() may report the old
  // state for a while.
  if (fullscreen) {
    gtk_window_fullscreen(window.get());
  } else {
    gtk_window_unfullscreen(window.get());
  }
  return {};
}
}  // namespace halvora::shell::gtk
