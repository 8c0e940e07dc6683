#pragma once
// A page that stops answering: its content process is stuck (a script that never ends), so
// nothing inside the page can help, not even its own reload. When WebKit has reported the
// process unresponsive for a while, the window asks the user whether to wait or to reload;
// a reload ends that process and loads the same address in a new one.

#include <webkit/webkit.h>

namespace halvora::shell::gtk {

// How long the process stays unresponsive (after WebKit says so, itself a few seconds
// after the page stopped answering) before the question is asked, and again after Wait.
inline constexpr guint ASK_AFTER_MS = 9000;

// Watches `view` for the rest of its life. Main thread only.
void attach_unresponsive_watch(WebKitWebView* view);

// While `view`'s page does not answer, ends its content process, loads the same address
// anew and returns true; otherwise returns false and does nothing (the page can reload
// itself). Main thread only.
bool restart_if_unresponsive(WebKitWebView* view);

}  // namespace halvora::shell::gtk
