#pragma once
// The one owner of a window's web view: made with the view, it connects each of the view's
// signals once, holds the view's one state record (web_view/view_state.h) and hands every signal
// to its parts in a stated order. The parts: the navigation policy (the window's handlers),
// recovery (failures/recovery.h), the first page (held navigations and the set-up after the
// first load, web_view/first_page.h), the command channel (its hooks in the record), the graceful
// close (web_view/graceful_close.h), the question for a page that does not answer
// (failures/unresponsive.h) and the application's permission table (permissions/permissions.h).

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <halvora/url/url.h>
#include <halvora/window_shell/window_shell.h>

#include "failures/recovery.h"
#include "failures/unresponsive.h"
#include "permissions/permissions.h"
#include "web_view/view_state.h"

namespace halvora::shell::gtk {

class WebViewOwner {
 public:
  // Makes `view`'s owner, which the view keeps for the rest of its life: the window's
  // handlers are taken from `spec`, and its address is the first page recovery falls back
  // on. Connects the view's signals; the watch over the first page starts. Main thread.
  static WebViewOwner& attach(GtkApplication* app, WebKitWebView* view, WindowSpec& spec);
  // `view`'s owner, or null for a view without one (not a window's).
  static WebViewOwner* of(WebKitWebView* view);

  WebViewOwner(const WebViewOwner&) = delete;
  WebViewOwner& operator=(const WebViewOwner&) = delete;

  ViewState& state() { return state_; }
  UnresponsiveWatch& unresponsive() { return unresponsive_; }

 private:
  WebViewOwner(GtkApplication* app, WebKitWebView* view, WindowSpec& spec);
  ~WebViewOwner() = default;

  void connect_signals();
  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void load_changed(WebKitLoadEvent event);
  void ask_new_window(WebKitNavigationAction* action);
  void title_changed();

  WebKitWebView* view_;  // borrowed: the owner is the view's
  // Declared first, destroyed last: every part refers to it.
  ViewState state_;
  Recovery recovery_;
  UnresponsiveWatch unresponsive_;
  ViewPermissions permissions_;
};

// The record of `view`, or null for a view without an owner. Main thread only.
ViewState* state_of(WebKitWebView* view);

}  // namespace halvora::shell::gtk
