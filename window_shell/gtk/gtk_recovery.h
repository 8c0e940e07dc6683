#pragma once
// Bringing the page back: after the web content process ended abnormally, and after a
// main-frame load failed for want of the network once the system reports it back.

#include <webkit/webkit.h>

#include <halvora/url/url.h>

namespace halvora::shell::gtk {

// Watches `view` for the rest of its life. `first_page` is loaded when the page that
// was shown crashes again soon after being reloaded. Main thread only.
void attach_recovery(WebKitWebView* view, const url::Url& first_page);

}  // namespace halvora::shell::gtk
