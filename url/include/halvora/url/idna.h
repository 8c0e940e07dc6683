// Domain to ASCII, as the WHATWG URL Standard defines it on top of UTS #46.
#ifndef HALVORA_URL_IDNA_H_
#define HALVORA_URL_IDNA_H_

#include <optional>
#include <string>
#include <string_view>

namespace halvora::url {

// Runs the URL Standard's "domain to ASCII" on a UTF-8 domain (not percent-decoded, no IPv4
// handling). Returns nullopt on failure, including for ill-formed UTF-8, an empty result and a
// result with a forbidden domain code point.
//
// When be_strict is false (the URL parser's choice), an ASCII domain is only lower-cased, and
// any other goes through UTS #46 ToASCII with CheckHyphens=false, CheckBidi=true,
// CheckJoiners=true, UseSTD3ASCIIRules=false, Transitional_Processing=false and
// VerifyDnsLength=false. When be_strict is true, every domain goes through ToASCII with
// CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength set as well.
//
// ICU 72 provides UTS #46 with Unicode 15.0 data; the changes that Unicode 15.1 made to the IDNA
// mapping table for code points ICU 72 knows are applied on top. Code points assigned after
// Unicode 15.0 are unassigned to ICU 72 and so fail. Limits of this implementation: a non-ASCII
// domain longer than 64 KiB fails, and so does a label that ICU will not Punycode-encode (ICU
// refuses labels of more than 1000 code points).
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace halvora::url

#endif  // HALVORA_URL_IDNA_H_
