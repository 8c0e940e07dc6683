// Punycode (RFC 3492), the encoding of IDNA's "xn--" labels.
#ifndef HALVORA_URL_SRC_PUNYCODE_H_
#define HALVORA_URL_SRC_PUNYCODE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace halvora::url::detail {

// Both directions refuse labels longer than this many code points (encoding and decoding
// insert into the label, so their time grows with the square of its length; a DNS label
// holds at most 63 bytes).
inline constexpr std::size_t kMaxPunycodeLabel = 1000;

// Appends the Punycode form of label (without "xn--") to out. False on overflow or when the
// label is too long; out may then hold part of the result.
bool punycode_encode(std::u32string_view label, std::string& out);

// Decodes a Punycode label (without "xn--") into out. False when it is not well-formed
// Punycode, overflows, decodes to a code point above U+10FFFF or a surrogate, or is too long.
bool punycode_decode(std::string_view label, std::u32string& out);

}  // namespace halvora::url::detail

#endif  // HALVORA_URL_SRC_PUNYCODE_H_
