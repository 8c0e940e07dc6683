// Host parsing: domains, IPv4 and IPv6 addresses, opaque hosts; plus the byte-level helpers
// (percent-encoding, UTF-8 checks) that the parser shares.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url_internal.h"

namespace halvora::url::detail {
namespace {

// Turns the host part of a URL into its serialized form, appended to the caller's buffer, and
// reports which kind of host it was. append_host picks the route: bracketed input goes through
// parse_ipv6 and append_ipv6, an opaque host is checked and percent-encoded, and other input is
// percent-decoded, mapped to ASCII and, when its last label looks numeric, rewritten as an IPv4
// address. The parsers return nullopt for bad input and leave the wording of errors to
// append_host. No state is kept between calls, so the helpers can be used in any order.
constexpr char kHexUpper[] = "0123456789ABCDEF";

// IPv4 number parser. Values too large for any address saturate at kTooBig.
constexpr std::uint64_t kTooBig = std::uint64_t{1} << 40;

// Takes the radix from the prefix: 0x or 0X means hexadecimal, another leading 0 octal, and the
// rest is decimal. A digit outside the radix gives nullopt, so 08 fails, while 0x alone has no
// digits left after its prefix and reads as 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) noexcept {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit;
    if (radix == 16) {
      if (!is_ascii_hex_digit(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (!is_ascii_digit(c)) return std::nullopt;
      digit = c - '0';
      if (digit >= radix) return std::nullopt;
    }
    value = value * radix + digit;
    // Capping after each digit keeps the next value * 16 + 15 far below 64 bits, so a long number
    // cannot wrap round to a small one. The cap still exceeds the limits that parse_ipv4 applies.
    if (value > kTooBig) value = kTooBig;
  }
  return value;
}

// "ends in a number" checker.
bool ends_in_a_number(std::string_view s) noexcept {
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);
  const std::size_t dot = s.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

// IPv4 parser.
std::optional<std::uint32_t> parse_ipv4(std::string_view s) noexcept {
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);  // a trailing dot is allowed once
  std::uint64_t numbers[4];
  std::size_t count = 0;
  for (;;) {
    const std::size_t dot = s.find('.');
    if (count == 4) return std::nullopt;  // more than four parts
    const auto number = parse_ipv4_number(s.substr(0, dot));
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part fills all the bytes the earlier parts leave. For 0x7f.1 count is 2, so the last
  // part must be below 2^24, and 1 + (127 << 24) is 127.0.0.1.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t ipv4 = last;
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
}

using Ipv6 = std::array<std::uint16_t, 8>;

// IPv6 parser (input without the brackets).
std::optional<Ipv6> parse_ipv6(std::string_view in) noexcept {
  Ipv6 address{};
  std::size_t piece = 0;
  std::size_t compress = 8;  // 8: none
  std::size_t p = 0;
  const std::size_t n = in.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != 8) return std::nullopt;
      ++p;
      // The :: stands for at least one zero piece, so piece moves past it and compress marks where
      // the later pieces start. After seven pieces compress becomes 8, the value for none; that
      // still works, because piece is then 8 too and nothing has to be moved.
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex_digit(static_cast<unsigned>(at(p)))) {
      value = value * 0x10 + hex_value(static_cast<unsigned>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // These digits were read as hexadecimal; going back lets the loop below read them again as
      // decimal.
      p -= length;
      // An embedded IPv4 address takes two pieces, so it can start at piece 6 at the latest.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<unsigned>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A digit after a leading 0 is refused, unlike in parse_ipv4, where it means octal.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon at the end, as in 1:, promises a piece that never comes.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != 8) {
    // Moves the pieces after :: to the end of the array, last one first. For ::1 compress is 1 and
    // piece is 2, so one swap exchanges address[7] with address[1] and leaves seven zeros before
    // the 1.
    std::size_t swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

void append_ipv6(std::string& out, const Ipv6& address) {
  // The first longest run of two or more zero pieces is compressed.
  std::size_t compress = 8;
  // Starting at 1 keeps a lone zero from counting as a run, and the strict comparison below keeps
  // the first of two equal runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  out.push_back('[');
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == compress) {
      // An earlier piece has already written its own colon, so one more completes the ::, and only
      // a run at the start needs both.
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    char buf[4];
    int len = 0;
    unsigned v = address[i];
    // Digits come out lowest first and are written in reverse. The body runs once even for 0,
    // which prints as 0.
    do {
      buf[len++] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v != 0);
    while (len > 0) out.push_back(buf[--len]);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

bool contains_any(std::string_view s, const ByteSet& set) noexcept {
  for (char c : s) {
    if (set.has(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

bool is_ascii(std::string_view s) noexcept {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

// Copies each run of bytes outside set in one append and writes a byte in set as % and two
// uppercase digits, so 0x2F gives %2F. Existing escapes get no special treatment. in must not view
// out, whose growth could move the bytes that p points at.
void percent_encode(std::string& out, std::string_view in, const ByteSet& set) {
  const char* p = in.data();
  const char* const end = p + in.size();
  while (p != end) {
    const char* run = p;
    while (p != end && !set.has(static_cast<unsigned char>(*p))) ++p;
    out.append(run, p);
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    const char encoded[3] = {'%', kHexUpper[c >> 4], kHexUpper[c & 0xF]};
    out.append(encoded, 3);
  }
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    // Both digits must lie inside the input, so %4 at the end or %zz is copied unchanged. Decoded
    // bytes are not scanned again: %2541 gives %41.
    if (c == '%' && i + 2 < in.size() &&
        is_ascii_hex_digit(static_cast<unsigned char>(in[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(in[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(in[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(in[i + 2]))));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Returns the length of the well-formed sequence at p, or minus the number of bytes that form one
// ill-formed unit: E2 82 before an ASCII letter gives -2. n must be at least 1, since p[0] is read
// before n is looked at.
int utf8_step(const unsigned char* p, std::size_t n) noexcept {
  const unsigned c = p[0];
  if (c < 0x80) return 1;
  int len;
  // Narrowing the range of the second byte rules out overlong forms after E0 and F0, surrogates
  // after ED and values above U+10FFFF after F4.
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    if (static_cast<std::size_t>(i) >= n || p[i] < lo || p[i] > hi) return -i;
    lo = 0x80;
    hi = 0xBF;
  }
  return len;
}

bool is_valid_utf8(std::string_view s) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  while (n > 0) {
    if (*p < 0x80) {
      ++p;
      --n;
      continue;
    }
    const int step = utf8_step(p, n);
    if (step < 0) return false;
    p += step;
    n -= static_cast<std::size_t>(step);
  }
  return true;
}

// Returns nullptr on success, otherwise an error text. kind is set only on success, but out may
// hold partial text after an error, so the caller must discard it.
const char* append_host(std::string& out, std::string_view input, bool is_opaque, HostKind& kind) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return "invalid IPv6 address";
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return "invalid IPv6 address";
    append_ipv6(out, *address);
    kind = HostKind::ipv6;
    return nullptr;
  }
  if (is_opaque) {
    if (contains_any(input, kForbiddenHostSet)) return "forbidden host code point";
    percent_encode(out, input, kC0ControlSet);
    kind = input.empty() ? HostKind::empty : HostKind::opaque;
    return nullptr;
  }

  // decoded owns the bytes that domain may view, so it has to live as long as domain is used.
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    domain = decoded;
  }
  const std::size_t start = out.size();
  if (is_ascii(domain)) {
    // For an ASCII domain, domain to ASCII is ASCII lower-casing.
    out.reserve(start + domain.size());
    for (char c : domain) out.push_back(ascii_lower(c));
  } else {
    // Ill-formed UTF-8 would decode to U+FFFD, which UTS #46 disallows.
    if (!is_valid_utf8(domain)) return "invalid domain";
    if (!unicode_domain_to_ascii(out, domain, false)) return "invalid domain";
  }
  const std::string_view ascii(out.data() + start, out.size() - start);
  // Nonempty input can still end up empty here, for example when it holds only ignored code points
  // such as U+00AD.
  if (ascii.empty()) return "empty host";
  // Checking the decoded and mapped text also catches characters that were percent-encoded in the
  // input.
  if (contains_any(ascii, kForbiddenDomainSet)) return "forbidden domain code point";
  if (ends_in_a_number(ascii)) {
    const auto ipv4 = parse_ipv4(ascii);
    if (!ipv4) return "invalid IPv4 address";
    // From here on ascii views text that has been cut away; only the parsed number is still used.
    out.resize(start);
    append_ipv4(out, *ipv4);
    kind = HostKind::ipv4;
    return nullptr;
  }
  kind = HostKind::domain;
  return nullptr;
}

}  // namespace halvora::url::detail
