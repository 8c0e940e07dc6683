#pragma once
// WebKit's words for a failed main-frame load, in the error page's terms.

#include <webkit/webkit.h>

#include "error_page/error_page.h"

namespace halvora::shell::gtk {

// What kind of failure `error` is: refused, cancelled, a download or an address that
// cannot load needs no page; a TLS failure is a connection that is not secure; anything
// else on the way to the server (name resolution, refused, reset, closed, time-out) is a
// connection that could not be made.
error_page::LoadFailure load_failure_of(const GError* error);

}  // namespace halvora::shell::gtk
