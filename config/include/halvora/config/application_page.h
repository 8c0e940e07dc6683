#pragma once
// Whether an address is a page of the application: the one rule the call check (against
// the front end's address) and in-app navigation (against APP_ORIGIN) both apply.
//
// The web-process extension makes the same test on its own, with GLib's URI parser: it
// is loaded into WebKit's web process, which is built without the sanitizers, so it links
// none of the shell's libraries (an instrumented one would stop that process at load).

#include <halvora/url/url.h>

namespace halvora::config {

// The same scheme, host and port as `origin`, compared part by part: an address that only
// wraps the origin (blob:https://..., say) is not of it.
bool has_origin_of(const url::Url& address, const url::Url& origin);

}  // namespace halvora::config
