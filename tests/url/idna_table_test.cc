// Domain to ASCII code point by code point, against ICU's own UTS #46 and Unicode's IDNA mapping
// table (tests/data/unicode-idna/mappingTable.json, read here independently of the generated
// C++ table). For each code point c the probe is the domain "x<c>x":
// - where ICU's UTS #46 data (older) maps c as the table does, our answer must be ICU's, which
//   also compares our normalisation, joiner and bidi checks and Punycode with ICU's;
// - where they differ (the table is newer), our answer must follow the table: fail for a
//   disallowed code point, drop an ignored one, and otherwise give the ASCII form of
//   "x<mapping>x", which ICU's Punycode decoder must read back.
// In strict mode the answer must be the lenient one, except that it fails when the mapping
// holds ASCII other than letters, digits, '-' and '.' (UseSTD3ASCIIRules as a separate ASCII
// check, since the table has no STD3 statuses).
#include <gtest/gtest.h>
#include <halvora/url/idna.h>
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace halvora::url {
namespace {

enum class Status { valid, ignored, mapped, deviation, disallowed };

struct Entry {
  Status status = Status::disallowed;
  std::u32string mapping;
};

std::u32string utf8_to_utf32(std::string_view s) {
  std::u32string out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string utf32_to_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    char buffer[U8_MAX_LENGTH];
    std::int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), n, U8_MAX_LENGTH, c, error);
    if (!error) out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// The table, one entry per code point.
std::vector<Entry> load_table(std::string* error) {
  std::ifstream in(HALVORA_UNICODE_IDNA_DIR "/mappingTable.json", std::ios::binary);
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (!json.is_array()) {
    *error = "mappingTable.json is unreadable";
    return {};
  }
  const std::map<int, Status> statuses = {{1, Status::mapped},
                                          {2, Status::valid},
                                          {3, Status::disallowed},
                                          {6, Status::deviation},
                                          {7, Status::ignored}};
  std::vector<Entry> table(0x110000);
  std::uint32_t next = 0;
  for (const auto& item : json) {
    const auto& span = item.at(0);
    const std::uint32_t first =
        span.is_array() ? span.at(0).get<std::uint32_t>() : span.get<std::uint32_t>();
    const std::uint32_t last = span.is_array() ? span.at(1).get<std::uint32_t>() : first;
    if (first != next || last < first || last >= table.size()) {
      *error = "mappingTable.json has a gap or overlap at " + std::to_string(first);
      return {};
    }
    Entry e;
    e.status = statuses.at(item.at(1).get<int>());
    if (item.size() > 2) e.mapping = utf8_to_utf32(item.at(2).get<std::string>());
    for (std::uint32_t c = first; c <= last; ++c) table[c] = e;
    next = last + 1;
  }
  if (next != table.size()) *error = "mappingTable.json stops early";
  return table;
}

// ICU's UTS #46 with the URL Standard's options, post-processed as domain_to_ascii does.
class Icu {
 public:
  Icu() {
    UErrorCode status = U_ZERO_ERROR;
    idna_ = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
    nfc_ = unorm2_getNFCInstance(&status);
  }
  ~Icu() { uidna_close(idna_); }
  Icu(const Icu&) = delete;
  Icu& operator=(const Icu&) = delete;

  std::optional<std::string> to_ascii(const std::string& domain) const {
    char buffer[512];
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t n =
        uidna_nameToASCII_UTF8(idna_, domain.data(), static_cast<std::int32_t>(domain.size()),
                               buffer, sizeof buffer, &info, &status);
    constexpr std::uint32_t kIgnored =
        UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
        UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return std::nullopt;
    std::string out(buffer, static_cast<std::size_t>(n));
    if (out.empty()) return std::nullopt;
    for (unsigned char b : out) {
      if (b <= 0x20 || b == 0x7F ||
          std::string_view("#/:<>?@[\\]^|%").find(static_cast<char>(b)) != std::string_view::npos)
        return std::nullopt;  // a forbidden domain code point
    }
    return out;
  }

  // ICU's mapping of "x<c>" (so that a combining mark or a full stop is not the whole label),
  // or nullopt when ICU's data disallows c.
  std::optional<std::u32string> map_after_x(char32_t c) const {
    const std::string in = "x" + utf32_to_utf8(std::u32string(1, c));
    char buffer[256];
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t n =
        uidna_nameToUnicodeUTF8(idna_, in.data(), static_cast<std::int32_t>(in.size()), buffer,
                                sizeof buffer, &info, &status);
    if (U_FAILURE(status) || (info.errors & UIDNA_ERROR_DISALLOWED) != 0) return std::nullopt;
    return utf8_to_utf32(std::string_view(buffer, static_cast<std::size_t>(n)));
  }

  std::u32string nfc(std::u32string_view s) const {
    std::u16string utf16;
    for (char32_t c : s) {
      if (c > 0xFFFF) {
        utf16.push_back(static_cast<char16_t>(U16_LEAD(c)));
        utf16.push_back(static_cast<char16_t>(U16_TRAIL(c)));
      } else {
        utf16.push_back(static_cast<char16_t>(c));
      }
    }
    UChar out[256];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t n =
        unorm2_normalize(nfc_, reinterpret_cast<const UChar*>(utf16.data()),
                         static_cast<std::int32_t>(utf16.size()), out, 256, &status);
    std::u32string result;
    for (std::int32_t i = 0; i < n;) {
      UChar32 c;
      U16_NEXT(out, i, n, c);
      result.push_back(static_cast<char32_t>(c));
    }
    return result;
  }

 private:
  UIDNA* idna_ = nullptr;
  const UNormalizer2* nfc_ = nullptr;
};

// A plain RFC 3492 decoder of one "xn--" label (no overflow checks: it reads only what the
// library or ICU produced). It is checked against ICU's encoder on every code point where ICU
// and the table agree, then used on code points ICU does not know.
std::u32string decode_ace_label(std::string_view label) {
  if (!label.starts_with("xn--")) return utf8_to_utf32(label);
  label.remove_prefix(4);
  std::u32string out;
  const std::size_t dash = label.rfind('-');
  std::size_t in = 0;
  if (dash != std::string_view::npos) {
    for (std::size_t j = 0; j < dash; ++j) out.push_back(static_cast<unsigned char>(label[j]));
    in = dash + 1;
  }
  auto adapt = [](std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / 700 : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    for (; delta > 455; k += 36) delta /= 35;
    return k + 36 * delta / (delta + 38);
  };
  std::uint32_t n = 128, i = 0, bias = 72;
  while (in < label.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = 36;; k += 36) {
      if (in >= label.size()) return U"<truncated>";
      const char ch = label[in++];
      const std::uint32_t digit = ch >= 'a' ? static_cast<std::uint32_t>(ch - 'a')
                                            : static_cast<std::uint32_t>(ch - '0') + 26;
      i += digit * w;
      const std::uint32_t t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
      if (digit < t) break;
      w *= 36 - t;
    }
    const auto points = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, points, old_i == 0);
    n += i / points;
    i %= points;
    out.insert(out.begin() + i++, static_cast<char32_t>(n));
  }
  return out;
}

bool is_right_to_left(char32_t c) {
  const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER;
}

bool std3_allows(std::u32string_view mapped) {
  for (char32_t c : mapped) {
    if (c < 0x80 && !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  }
  return true;
}

std::string hex(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

TEST(IdnaTable, EveryCodePointFollowsIcuOrTheNewerTable) {
  std::string error;
  const std::vector<Entry> table = load_table(&error);
  ASSERT_EQ(error, "");
  const Icu icu;
  std::map<std::string, int> differences;  // reported, not checked: they change with the data
  int failures = 0;
  for (char32_t c = 0x80; c < table.size(); ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // not encodable in UTF-8
    const Entry& entry = table[c];
    std::u32string mapped;  // what the table turns c into
    if (entry.status == Status::valid || entry.status == Status::deviation) mapped = {c};
    if (entry.status == Status::mapped) mapped = entry.mapping;
    const std::optional<std::u32string> icu_mapped = icu.map_after_x(c);
    const bool agrees = entry.status == Status::disallowed
                            ? !icu_mapped
                            : icu_mapped && *icu_mapped == icu.nfc(U"x" + mapped);
    const std::string probe = "x" + utf32_to_utf8(std::u32string(1, c)) + "x";

    std::optional<std::string> expected;
    std::string how;
    if (agrees) {
      expected = icu.to_ascii(probe);
      how = "ICU";
      // The reference decoder must read ICU's encoding back (single-label probes only).
      if (expected && expected->find('.') == std::string::npos &&
          decode_ace_label(*expected) != icu.nfc(U"x" + mapped + U"x")) {
        ADD_FAILURE() << hex(c) << ": the test's decoder misreads ICU's " << *expected;
        ++failures;
      }
    } else {
      const char* new_status = entry.status == Status::valid       ? "valid"
                               : entry.status == Status::mapped    ? "mapped"
                               : entry.status == Status::ignored   ? "ignored"
                               : entry.status == Status::deviation ? "deviation"
                                                                   : "disallowed";
      const bool known = u_charType(static_cast<UChar32>(c)) != U_UNASSIGNED;
      ++differences[std::string(known ? "changed to " : "new, ") + new_status];
      how = "table";
      const std::u32string target = icu.nfc(U"x" + mapped + U"x");
      // With every code point of the target known to ICU, ICU can give the answer; otherwise
      // the new code points are left-to-right or right-to-left by ICU's properties (as in our
      // implementation), and right-to-left ones fail the bidi rule next to "x".
      bool icu_knows_all = true;
      bool right_to_left = false;
      for (char32_t t : target) {
        icu_knows_all = icu_knows_all && (t < 0x80 || icu.map_after_x(t).has_value());
        right_to_left = right_to_left || is_right_to_left(t);
      }
      if (entry.status == Status::disallowed) {
        expected = std::nullopt;
      } else if (icu_knows_all) {
        expected = icu.to_ascii(utf32_to_utf8(target));
      } else if (!right_to_left) {
        const std::optional<std::string> ours = domain_to_ascii(probe);
        if (!ours || !ours->starts_with("xn--") || decode_ace_label(*ours) != target) {
          ADD_FAILURE() << hex(c) << ": gave " << ours.value_or("failure")
                        << ", which does not decode to x<mapping>x";
          ++failures;
        }
        expected = ours;
      }
    }

    const std::optional<std::string> lenient = domain_to_ascii(probe);
    if (lenient != expected) {
      ADD_FAILURE() << hex(c) << " (" << how << "): expected " << expected.value_or("failure")
                    << ", got " << lenient.value_or("failure");
      ++failures;
    }
    const std::optional<std::string> strict_expected =
        expected && std3_allows(mapped) ? expected : std::nullopt;
    const std::optional<std::string> strict = domain_to_ascii(probe, true);
    if (strict != strict_expected) {
      ADD_FAILURE() << hex(c) << " strict (" << how << "): expected "
                    << strict_expected.value_or("failure") << ", got "
                    << strict.value_or("failure");
      ++failures;
    }
    if (failures > 50) FAIL() << "too many failures; stopping";
  }
  std::cout << "code points where the table differs from ICU's data:";
  for (const auto& [kind, count] : differences) std::cout << " " << kind << ": " << count << ";";
  std::cout << "\n";
}

}  // namespace
}  // namespace halvora::url
