// Pieces shared by the parser, the host parser and IDNA. Not installed.
#ifndef HALVORA_URL_SRC_URL_INTERNAL_H_
#define HALVORA_URL_SRC_URL_INTERNAL_H_

#include <halvora/url/url.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace halvora::url::detail {

inline constexpr bool is_ascii_alpha(unsigned c) noexcept {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline constexpr bool is_ascii_digit(unsigned c) noexcept { return c >= '0' && c <= '9'; }
inline constexpr bool is_ascii_hex_digit(unsigned c) noexcept {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline constexpr bool is_ascii_alphanumeric(unsigned c) noexcept {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
inline constexpr char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
inline constexpr unsigned hex_value(unsigned c) noexcept {
  return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// A set of bytes, as a 256-bit map.
class ByteSet {
 public:
  constexpr ByteSet() = default;
  constexpr ByteSet with(std::initializer_list<unsigned char> bytes) const {
    ByteSet s = *this;
    for (unsigned char b : bytes) s.bits_[b >> 6] |= std::uint64_t{1} << (b & 63);
    return s;
  }
  constexpr ByteSet with_range(unsigned first, unsigned last) const {
    ByteSet s = *this;
    for (unsigned b = first; b <= last; ++b) s.bits_[b >> 6] |= std::uint64_t{1} << (b & 63);
    return s;
  }
  constexpr bool has(unsigned char b) const noexcept { return (bits_[b >> 6] >> (b & 63)) & 1; }

 private:
  std::uint64_t bits_[4] = {0, 0, 0, 0};
};

// Percent-encode sets of the URL Standard, as byte sets over UTF-8: every byte >= 0x80 belongs
// to each of them, so encoding byte by byte equals "UTF-8 percent-encode" per code point.
inline constexpr ByteSet kC0ControlSet = ByteSet().with_range(0x00, 0x1F).with_range(0x7F, 0xFF);
inline constexpr ByteSet kFragmentSet = kC0ControlSet.with({' ', '"', '<', '>', '`'});
inline constexpr ByteSet kQuerySet = kC0ControlSet.with({' ', '"', '#', '<', '>'});
inline constexpr ByteSet kSpecialQuerySet = kQuerySet.with({'\''});
inline constexpr ByteSet kPathSet = kQuerySet.with({'?', '^', '`', '{', '}'});
inline constexpr ByteSet kUserinfoSet =
    kPathSet.with({'/', ':', ';', '=', '@', '[', '\\', ']', '|'});

inline constexpr ByteSet kForbiddenHostSet = ByteSet().with(
    {0x00, '\t', '\n', '\r', ' ', '#', '/', ':', '<', '>', '?', '@', '[', '\\', ']', '^', '|'});
inline constexpr ByteSet kForbiddenDomainSet =
    kForbiddenHostSet.with_range(0x00, 0x1F).with({'%', 0x7F});

// Appends in to out, percent-encoding the bytes in set.
void percent_encode(std::string& out, std::string_view in, const ByteSet& set);

// Percent-decodes in (a '%' not followed by two hex digits stays as it is).
std::string percent_decode(std::string_view in);

// Length of the well-formed UTF-8 sequence at p[0..n), n > 0; or, when ill-formed, minus the
// length of the maximal subpart that one U+FFFD replaces (as the Encoding Standard decodes).
int utf8_step(const unsigned char* p, std::size_t n) noexcept;
bool is_valid_utf8(std::string_view s) noexcept;

// Host parser of the URL Standard. Appends the serialized host to out and reports its kind;
// returns nullptr on success, else a short error (out may then hold a partial host).
const char* append_host(std::string& out, std::string_view input, bool is_opaque, HostKind& kind);

// "domain to ASCII" with beStrict false, for a well-formed UTF-8 domain that is not all
// ASCII. Appends the result to out (no forbidden-code-point or emptiness check); returns false
// when UTS #46 reports an error that the URL Standard keeps.
bool unicode_domain_to_ascii(std::string& out, std::string_view domain, bool be_strict);

}  // namespace halvora::url::detail

#endif  // HALVORA_URL_SRC_URL_INTERNAL_H_
