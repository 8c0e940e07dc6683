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
// The mapping step uses the IDNA mapping table of Unicode 17.0, generated from Unicode's data
// (url/tools/gen_idna_table.py), so code points assigned or changed after ICU's own data are
// handled as the table says. UseSTD3ASCIIRules is the current standard's check of the ASCII
// code points after mapping (the table has no STD3 statuses since Unicode 16). ICU provides NFC
// and the character properties of the joiner and bidi checks (Unicode 15.0 with ICU 72: code
// points newer than that have default properties there). Limits: a non-ASCII domain longer than
// 64 KiB fails, and so does a label of more than 1000 code points that needs Punycode.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace halvora::url

#endif  // HALVORA_URL_IDNA_H_
