// Joiner and bidi checks of UTS #46 labels, on ICU's character properties.
#include "idna_validity.h"

#include <unicode/uchar.h>

#include <cstddef>
#include <cstdint>

namespace halvora::url::detail {
namespace {

constexpr std::uint8_t kViramaCombiningClass = 9;

UJoiningType joining_type(char32_t c) {
  return static_cast<UJoiningType>(
      u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_JOINING_TYPE));
}

// Bidi classes as bits, so that a set of allowed classes is one mask.
constexpr std::uint32_t bit(UCharDirection d) { return 1u << d; }
std::uint32_t bidi_bit(char32_t c) { return bit(u_charDirection(static_cast<UChar32>(c))); }

constexpr std::uint32_t kL = bit(U_LEFT_TO_RIGHT);
constexpr std::uint32_t kR = bit(U_RIGHT_TO_LEFT);
constexpr std::uint32_t kAL = bit(U_RIGHT_TO_LEFT_ARABIC);
constexpr std::uint32_t kAN = bit(U_ARABIC_NUMBER);
constexpr std::uint32_t kEN = bit(U_EUROPEAN_NUMBER);
constexpr std::uint32_t kNSM = bit(U_DIR_NON_SPACING_MARK);
constexpr std::uint32_t kNeutrals =
    bit(U_EUROPEAN_NUMBER_SEPARATOR) | bit(U_COMMON_NUMBER_SEPARATOR) |
    bit(U_EUROPEAN_NUMBER_TERMINATOR) | bit(U_OTHER_NEUTRAL) | bit(U_BOUNDARY_NEUTRAL) | kNSM;

}  // namespace

bool joiners_allowed(std::u32string_view label) noexcept {
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c != 0x200C && c != 0x200D) continue;
    // Both joiners may follow a virama.
    if (i > 0 && u_getCombiningClass(static_cast<UChar32>(label[i - 1])) == kViramaCombiningClass)
      continue;
    if (c == 0x200D) return false;
    // ZWNJ: (Joining_Type L or D) T* ZWNJ T* (Joining_Type R or D).
    std::size_t before = i;
    while (before > 0 && joining_type(label[before - 1]) == U_JT_TRANSPARENT) --before;
    if (before == 0) return false;
    const UJoiningType left = joining_type(label[before - 1]);
    if (left != U_JT_LEFT_JOINING && left != U_JT_DUAL_JOINING) return false;
    std::size_t after = i + 1;
    while (after < label.size() && joining_type(label[after]) == U_JT_TRANSPARENT) ++after;
    if (after == label.size()) return false;
    const UJoiningType right = joining_type(label[after]);
    if (right != U_JT_RIGHT_JOINING && right != U_JT_DUAL_JOINING) return false;
  }
  return true;
}

bool has_right_to_left(std::u32string_view label) noexcept {
  for (char32_t c : label) {
    if (c >= 0x0590 && (bidi_bit(c) & (kR | kAL | kAN)) != 0) return true;
  }
  return false;
}

bool bidi_rule_holds(std::u32string_view label) noexcept {
  if (label.empty()) return true;
  const std::uint32_t first = bidi_bit(label.front());
  // 1. The first character is L, R or AL.
  if ((first & (kL | kR | kAL)) == 0) return false;
  const bool rtl = (first & kL) == 0;
  // 2. and 5. The classes allowed in a right-to-left and in a left-to-right label.
  const std::uint32_t allowed = rtl ? (kR | kAL | kAN | kEN | kNeutrals) : (kL | kEN | kNeutrals);
  std::uint32_t seen = 0;
  for (char32_t c : label) {
    const std::uint32_t b = bidi_bit(c);
    if ((b & allowed) == 0) return false;
    seen |= b;
  }
  // 4. A right-to-left label does not mix EN and AN.
  if (rtl && (seen & kEN) != 0 && (seen & kAN) != 0) return false;
  // 3. and 6. The last character other than NSM.
  std::size_t end = label.size();
  while (end > 0 && bidi_bit(label[end - 1]) == kNSM) --end;
  if (end == 0) return false;
  const std::uint32_t last = bidi_bit(label[end - 1]);
  return (last & (rtl ? (kR | kAL | kEN | kAN) : (kL | kEN))) != 0;
}

bool is_combining_mark(char32_t c) noexcept {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

}  // namespace halvora::url::detail
