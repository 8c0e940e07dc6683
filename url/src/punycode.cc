// Punycode (RFC 3492, sections 6.1 to 6.3), with its overflow checks on 32-bit integers.
#include "punycode.h"

#include <cstdint>
#include <limits>

namespace halvora::url::detail {
namespace {

// Translates labels between code points and an ASCII form. The encoder copies the ASCII code
// points out first, then writes one variable-length integer for each other code point, in
// ascending order of value; the decoder reads the integers back and inserts each code point at its
// place. Both sides start from the same n, counter and bias, and must call adapt after each
// integer with matching arguments, or later digits would be read with the wrong thresholds.
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr std::uint32_t kMaxInt = std::numeric_limits<std::uint32_t>::max();

// A first delta of 745 with 6 points becomes 745 / 700 = 1, then 1 + 1 / 6 = 1, skips the loop and
// gives 36 * 1 / 39 = 0 as the next bias.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// The subtraction comes last because k - bias would wrap for k below bias. With bias 72, k = 36
// and 72 give 1, and 108 gives 26.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// The digit value of c, or kBase when c is not a Punycode digit.
std::uint32_t decode_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0') + 26;
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  return kBase;
}

}  // namespace

bool punycode_encode(std::u32string_view label, std::string& out) {
  if (label.size() > kMaxPunycodeLabel) return false;
  std::uint32_t basic = 0;
  for (char32_t c : label) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++basic;
    }
  }
  if (basic > 0) out.push_back('-');
  std::uint32_t n = kInitialN;
  std::uint32_t delta = 0;
  std::uint32_t bias = kInitialBias;
  const auto length = static_cast<std::uint32_t>(label.size());
  for (std::uint32_t handled = basic; handled < length;) {
    std::uint32_t m = kMaxInt;
    for (char32_t c : label) {
      if (c >= n && c < m) m = c;
    }
    // Divides instead of multiplying, so that neither the product nor the sum below can wrap.
    if (m - n > (kMaxInt - delta) / (handled + 1)) return false;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : label) {
      if (c < n && ++delta == 0) return false;
      if (c != n) continue;
      // For "bücher" delta is 745 here, and the digits 10, 21 and 0 come out as "kva".
      std::uint32_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        out.push_back(encode_digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(encode_digit(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return true;
}

bool punycode_decode(std::string_view label, std::u32string& out) {
  out.clear();
  const std::size_t dash = label.rfind('-');
  std::size_t in = 0;
  if (dash != std::string_view::npos) {
    for (std::size_t j = 0; j < dash; ++j) {
      if (static_cast<unsigned char>(label[j]) >= 0x80) return false;
      out.push_back(static_cast<unsigned char>(label[j]));
    }
    in = dash + 1;
  }
  std::uint32_t n = kInitialN;
  std::uint32_t i = 0;
  std::uint32_t bias = kInitialBias;
  while (in < label.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= label.size()) return false;
      const std::uint32_t digit = decode_digit(label[in++]);
      if (digit >= kBase) return false;
      if (digit > (kMaxInt - i) / w) return false;
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (digit < t) break;
      if (w > kMaxInt / (kBase - t)) return false;
      w *= kBase - t;
    }
    if (out.size() >= kMaxPunycodeLabel) return false;
    const auto points = static_cast<std::uint32_t>(out.size() + 1);
    // old_i is 0 only in the first round, because the ++i below leaves i at 1 or more.
    bias = adapt(i - old_i, points, old_i == 0);
    if (i / points > kMaxInt - n) return false;
    // i packs two values: for "bcher-kva" it is 745 with 6 points, so n rises by 124 to 0xFC and
    // the insertion index is 1.
    n += i / points;
    i %= points;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return true;
}

}  // namespace halvora::url::detail
