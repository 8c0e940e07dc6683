#pragma once
// Bringing the page back: after the web content process ended abnormally, and after a
// main-frame load failed. A failed load the user can act on is replaced by the shell's
// own error page (under the failed address, so that reload and back work), which goes
// away by itself once the network returns or, for a server that cannot be reached, on a
// growing timer.

#include <webkit/webkit.h>

#include <halvora/url/url.h>

#include "error_page/error_page.h"

namespace halvora::shell::gtk {

// Watches `view` for the rest of its life. `first_page` is loaded when the page that
// was shown crashes again soon after being reloaded. Main thread only.
void attach_recovery(WebKitWebView* view, const url::Url& first_page);

// The view's load-changed, for recovery: a commit is the page back (or the shell's page
// shown). Main thread only.
void recovery_load_changed(WebKitWebView* view, WebKitLoadEvent event);

// While the shell's error page is shown, decides a reload from inside it and returns true:
// the page's document is about:blank, so a reload there (the menu's Reload runs
// location.reload()) would show a blank page; the web view's own reload loads the failed
// address instead. Otherwise decides nothing and returns false. Main thread only.
bool decide_on_error_page(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type);

// The language of the shell's own pages and questions, from the desktop's languages.
error_page::Language desktop_language();

}  // namespace halvora::shell::gtk
