#pragma once
// Every way out is a graceful close: the window goes at once, the page hears that it is
// left (visibilitychange, pagehide) and what it sends then (a beacon) gets time to leave
// the machine before the process ends; never a prompt, never a veto, and a bounded wait.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>

#include "web_view/view_state.h"

namespace halvora::shell::gtk {

// The longest a close waits, from the request to the window's end: a page that never lets
// go (a loop in its pagehide handler) is ended with it.
inline constexpr guint CLOSE_BOUND_MS = 3000;
// Time given, once the page has been left, to what it sent then: the network process sends
// it, and ends with the program.
inline constexpr guint SEND_GRACE_MS = 500;

// Closes `window` gracefully: it is hidden (its page becomes hidden), its page is left for
// an empty one (the page's pagehide runs; a beforeunload question is answered "leave"
// without being shown), and SEND_GRACE_MS after that, or CLOSE_BOUND_MS after the request
// at the latest, it is destroyed and then `on_closed` (may be empty) runs. A window that is
// closing already is not closed twice; `on_closed` then runs when it ends. Main thread.
void close_window_gracefully(GtkWindow* window, std::function<void()> on_closed = {});

// Quit: every window of `app` closed gracefully, then the event loop ends. Main thread.
void quit_gracefully(GtkApplication* app);

// SIGTERM and SIGINT (a session manager at logout, Ctrl+C in a terminal) quit gracefully.
void quit_gracefully_on_signals(GtkApplication* app);

// Makes `window`'s close request (the window manager's close button, Alt+F4, Close Window)
// a graceful close.
void attach_graceful_close(GtkWindow* window);

// The close's part of its view's owner (web_view/web_view_owner.h), which hands it the view's
// signals; it reads the record's closing flag, which the close sets.
//
// load-changed: while the window closes, the empty page's commit starts the time given to
// what the page sent.
void close_load_changed(WebKitWebView* view, WebKitLoadEvent event);
// script-dialog: while the window closes, a beforeunload question is answered "leave"
// without being shown, and true returned: the shell never vetoes the end, and never asks
// the user whether it may. Otherwise returns false and answers nothing.
bool confirm_leaving_while_closing(const ViewState& state, WebKitScriptDialog* dialog);
// decide-policy: while the window closes, decides its navigations (only the empty page is
// let through, nothing opens) and returns true; otherwise returns false and decides nothing.
bool decide_while_closing(const ViewState& state, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type);

}  // namespace halvora::shell::gtk
