#pragma once
// WebKit's words for a failed main-frame load, in the error page's terms.

#include <webkit/webkit.h>

#include "recovery/error_page.h"

namespace halvora::shell::gtk {

// What kind of failure `error` is: refused, cancelled, a download or an address that
// cannot load needs no page; a TLS failure is a connection that is not secure; anything
// else on the way to the server (name resolution, refused, reset, closed, time-out) is a
// connection that could not be made.
// `certificate_refused`: WebKit reported this very load's certificate refused just before
// (load-failed-with-tls-errors), whatever error the load then ended with: at times that is
// a cancellation rather than the TLS error.
error_page::LoadFailure load_failure_of(const GError* error, bool certificate_refused = false);

// Whether `error` ends a load that was stopped or replaced by another. Nothing is shown for
// it — not WebKit's own page either, which for a cancellation outside WebKit's own error
// domain says only "Operation was cancelled" in place of what the window showed.
bool is_cancellation(const GError* error);

}  // namespace halvora::shell::gtk
