// Domain to ASCII: UTS #46 processing on the IDNA mapping table generated from Unicode's data
// (idna_table.cc), with ICU for normalisation and character properties.
#include <halvora/url/idna.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "idna_table.h"
#include "idna_validity.h"
#include "punycode.h"
#include "url_internal.h"

namespace halvora::url {
namespace detail {

const IdnaRange& idna_lookup(char32_t c) noexcept {
  const IdnaRange* end = kIdnaRanges + kIdnaRangeCount;
  const IdnaRange* next = std::upper_bound(
      kIdnaRanges, end, c, [](char32_t v, const IdnaRange& r) { return v < r.first; });
  return *(next - 1);
}

namespace {

// Step 1 of UTS #46 processing (nontransitional): each code point of the UTF-8 domain is kept,
// left out or replaced by its mapping. False at a disallowed code point.
bool map_domain(std::string_view domain, std::u32string& out) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(domain.data());
  const auto length = static_cast<std::int32_t>(domain.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
    if (c < 0x80) {  // ASCII is valid except for the capital letters, mapped to small ones.
      out.push_back(static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
      continue;
    }
    const IdnaRange& range = idna_lookup(static_cast<char32_t>(c));
    switch (range.status) {
      case IdnaStatus::valid:
      case IdnaStatus::deviation:
        out.push_back(static_cast<char32_t>(c));
        break;
      case IdnaStatus::mapped:
        out.append(idna_mapping(range));
        break;
      case IdnaStatus::ignored:
        break;
      case IdnaStatus::disallowed:
        return false;
    }
  }
  return true;
}

const UNormalizer2* nfc() {
  static const UNormalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFCInstance(&status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return instance;
}

// Code points below U+0300 are NFC and compose with nothing below U+0300.
bool may_need_normalization(std::u32string_view s) {
  return std::any_of(s.begin(), s.end(), [](char32_t c) { return c >= 0x300; });
}

std::u16string to_utf16(std::u32string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::u32string to_utf32(const UChar* s, std::int32_t length) {
  std::u32string out;
  out.reserve(static_cast<std::size_t>(length));
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(s, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

// Step 2: NFC. False only if ICU fails.
bool normalize(std::u32string& s) {
  if (!may_need_normalization(s)) return true;
  const UNormalizer2* normalizer = nfc();
  if (normalizer == nullptr) return false;
  const std::u16string utf16 = to_utf16(s);
  const auto* source = reinterpret_cast<const UChar*>(utf16.data());
  const auto length = static_cast<std::int32_t>(utf16.size());
  UErrorCode status = U_ZERO_ERROR;
  if (unorm2_spanQuickCheckYes(normalizer, source, length, &status) == length &&
      U_SUCCESS(status)) {
    return true;
  }
  status = U_ZERO_ERROR;
  const std::int32_t needed = unorm2_normalize(normalizer, source, length, nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR) return false;
  std::u16string result(static_cast<std::size_t>(needed), u'\0');
  status = U_ZERO_ERROR;
  auto* target = reinterpret_cast<UChar*>(result.data());
  unorm2_normalize(normalizer, source, length, target, needed, &status);
  if (U_FAILURE(status)) return false;
  s = to_utf32(target, needed);
  return true;
}

bool is_nfc(std::u32string_view s) {
  if (!may_need_normalization(s)) return true;
  const UNormalizer2* normalizer = nfc();
  if (normalizer == nullptr) return false;
  const std::u16string utf16 = to_utf16(s);
  UErrorCode status = U_ZERO_ERROR;
  const UBool yes = unorm2_isNormalized(normalizer, reinterpret_cast<const UChar*>(utf16.data()),
                                        static_cast<std::int32_t>(utf16.size()), &status);
  return U_SUCCESS(status) && yes;
}

bool is_ascii_label(std::u32string_view label) {
  return std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
}

bool starts_with_ace_prefix(std::u32string_view label) { return label.starts_with(U"xn--"); }

// The validity criteria of UTS #46 section 4.1 (nontransitional), except CheckBidi, which
// needs the whole domain. decoded: the label came from Punycode, so it may be anything.
bool label_is_valid(std::u32string_view label, bool decoded, bool be_strict) {
  if (decoded && !is_nfc(label)) return false;
  if (be_strict) {  // CheckHyphens
    if (label.size() >= 4 && label[2] == '-' && label[3] == '-') return false;
    if (!label.empty() && (label.front() == '-' || label.back() == '-')) return false;
  } else if (starts_with_ace_prefix(label)) {
    return false;
  }
  if (!label.empty() && is_combining_mark(label.front())) return false;
  for (char32_t c : label) {
    if (c < 0x80) {
      // '.' can only come from Punycode. UseSTD3ASCIIRules allows only letters, digits, '-'.
      if (c == '.') return false;
      if (be_strict && !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
        return false;
      }
      if (decoded && c >= 'A' && c <= 'Z') return false;  // mapped, so not valid
      continue;
    }
    const IdnaStatus status = idna_lookup(c).status;
    if (status != IdnaStatus::valid && status != IdnaStatus::deviation) return false;
  }
  return joiners_allowed(label);
}

// VerifyDnsLength on the ASCII result: 1 to 253 bytes without a final dot, labels of 1 to 63.
bool dns_length_ok(std::string_view ascii) {
  if (ascii.ends_with('.')) ascii.remove_suffix(1);
  if (ascii.empty() || ascii.size() > 253) return false;
  std::size_t label_start = 0;
  while (true) {
    const std::size_t dot = std::min(ascii.find('.', label_start), ascii.size());
    const std::size_t label_length = dot - label_start;
    if (label_length == 0 || label_length > 63) return false;
    if (dot == ascii.size()) return true;
    label_start = dot + 1;
  }
}

}  // namespace

bool unicode_domain_to_ascii(std::string& out, std::string_view input, bool be_strict) {
  // Real domains are at most 253 bytes; a non-ASCII one above this cap fails.
  constexpr std::size_t kMaxUnicodeDomain = 64 * 1024;
  if (input.size() > kMaxUnicodeDomain) return false;
  std::u32string domain;
  domain.reserve(input.size());
  if (!map_domain(input, domain) || !normalize(domain)) return false;

  // Steps 3 and 4: each label, with "xn--" labels decoded, must be valid.
  std::u32string decoded;
  bool bidi_domain = false;
  bool bidi_ok = true;
  const std::size_t start = out.size();
  std::u32string_view rest = domain;
  while (true) {
    const std::size_t dot = std::min(rest.find(U'.'), rest.size());
    std::u32string_view label = rest.substr(0, dot);
    const bool is_ace = starts_with_ace_prefix(label);
    if (is_ace) {
      if (!is_ascii_label(label)) return false;
      std::string ace;
      for (char32_t c : label.substr(4)) ace.push_back(static_cast<char>(c));
      if (!punycode_decode(ace, decoded) || decoded.empty() || is_ascii_label(decoded)) {
        return false;
      }
      label = decoded;
    }
    if (!label_is_valid(label, is_ace, be_strict)) return false;
    bidi_domain = bidi_domain || has_right_to_left(label);
    bidi_ok = bidi_ok && bidi_rule_holds(label);
    // ToASCII: Punycode for labels that are not ASCII.
    if (is_ascii_label(label)) {
      for (char32_t c : label) out.push_back(static_cast<char>(c));
    } else {
      out.append("xn--");
      if (!punycode_encode(label, out)) return false;
    }
    if (dot == rest.size()) break;
    out.push_back('.');
    rest.remove_prefix(dot + 1);
  }
  // CheckBidi: in a domain with right-to-left text every label must meet the bidi rule.
  if (bidi_domain && !bidi_ok) return false;
  if (be_strict && !dns_length_ok(std::string_view(out).substr(start))) return false;
  return true;
}

}  // namespace detail

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  if (!detail::is_valid_utf8(domain)) return std::nullopt;
  std::string result;
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii && !be_strict) {
    result.reserve(domain.size());
    for (char c : domain) result.push_back(detail::ascii_lower(c));
  } else if (!detail::unicode_domain_to_ascii(result, domain, be_strict)) {
    return std::nullopt;
  }
  if (result.empty()) return std::nullopt;
  for (char c : result) {
    if (detail::kForbiddenDomainSet.has(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace halvora::url
