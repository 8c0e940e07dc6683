#pragma once
// A page that stops answering: its content process is stuck (a script that never ends), so
// nothing inside the page can help, not even its own reload. When WebKit has reported the
// process unresponsive for a while, the window asks the user whether to wait or to reload;
// a reload ends that process and loads the same address in a new one.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "toolkit/one_shot_timer.h"
#include "web_view/view_state.h"

namespace halvora::shell::gtk {

// How long the process stays unresponsive (after WebKit says so, itself a few seconds
// after the page stopped answering) before the question is asked, and again after Wait.
inline constexpr guint ASK_AFTER_MS = 9000;

// One web view's watch: a part of the view's owner (web_view/web_view_owner.h), which hands it
// notify::is-web-process-responsive; it reads the record's closing flag. Dies with the view,
// and takes its question along. Main thread only.
class UnresponsiveWatch {
 public:
  UnresponsiveWatch(WebKitWebView* view, const ViewState& state) : view_(view), state_(state) {}
  ~UnresponsiveWatch();
  UnresponsiveWatch(const UnresponsiveWatch&) = delete;
  UnresponsiveWatch& operator=(const UnresponsiveWatch&) = delete;

  // notify::is-web-process-responsive: the question is asked ASK_AFTER_MS later if the page
  // still does not answer, and goes by itself once it does.
  void responsiveness_changed();
  // While the page does not answer, ends its content process, loads the same address anew
  // and returns true; otherwise returns false and does nothing (the page can reload
  // itself).
  bool restart_if_unresponsive();

 private:
  bool responsive() const;
  void restart();
  void ask();
  void wait();
  void start_timer();
  void dismiss();
  GtkWidget* answer_button(const char* label, void (*on_click)(GtkButton*, gpointer));

  WebKitWebView* view_;  // borrowed: the watch is part of the view's owner
  const ViewState& state_;
  OneShotTimer timer_;
  GtkWindow* question_ = nullptr;  // while it is shown
};

}  // namespace halvora::shell::gtk
