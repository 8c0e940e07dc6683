// Structural checks on a parsed Url, shared by the tests and the fuzz target.
#ifndef HALVORA_TESTS_URL_URL_INVARIANTS_H_
#define HALVORA_TESTS_URL_URL_INVARIANTS_H_

#include <halvora/url/url.h>

#include <string>

namespace halvora::url::testing {

// Returns "" when every component view lies where the serialization puts it, the components
// re-assemble to href(), the host kind, port and path shape agree with the scheme, href is
// printable ASCII (apart from spaces inside an opaque path), and the API forms agree with the
// components. Otherwise returns a description of the first violation.
std::string check_invariants(const Url& url);

// Returns "" when parsing url.href() again (with and without base) gives the same href.
std::string check_reparse(const Url& url, const Url* base = nullptr);

}  // namespace halvora::url::testing

#endif  // HALVORA_TESTS_URL_URL_INVARIANTS_H_
