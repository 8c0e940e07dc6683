// Domain to ASCII through ICU's UTS #46 implementation.
#include <halvora/url/idna.h>
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/utf8.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url_internal.h"

namespace halvora::url {
namespace detail {
namespace {

// Both UIDNA objects are opened once and never closed; ICU allows concurrent use of a const
// UIDNA from several threads.
const UIDNA* open_uts46(bool be_strict) {
  std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE;
  if (be_strict) options |= UIDNA_USE_STD3_RULES;
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(options, &status);
  if (U_FAILURE(status)) return nullptr;
  return idna;
}

const UIDNA* uts46(bool be_strict) {
  static const UIDNA* const lenient = open_uts46(false);
  static const UIDNA* const strict = open_uts46(true);
  return be_strict ? strict : lenient;
}

// ICU always checks hyphens and DNS lengths. With CheckHyphens=false and VerifyDnsLength=false
// those findings are not errors.
constexpr std::uint32_t kHyphenErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
constexpr std::uint32_t kDnsLengthErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// ICU 72 carries the IDNA mapping table of Unicode 15.0. Unicode 15.1 re-derived that table
// from NFKC_Casefold, which changed the status of some code points that ICU 72 still
// disallows. Those changes are applied here, before ICU sees the domain:
enum class Update : std::uint8_t { none, case_fold, ignore, decompose, sharp_s };

Update update_for(UChar32 c) noexcept {
  // Georgian capital letters, Ӏ, Ⅎ and Ↄ: mapped to their case folding.
  if ((c >= 0x10A0 && c <= 0x10C5) || c == 0x10C7 || c == 0x10CD || c == 0x04C0 || c == 0x2132 ||
      c == 0x2183) {
    return Update::case_fold;
  }
  // ẞ: mapped to ß (no longer to "ss").
  if (c == 0x1E9E) return Update::sharp_s;
  // Default ignorable code points that are not Bidi_Control: ignored.
  if (c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || c == 0x180E ||
      (c >= 0x206A && c <= 0x206F) || c == 0x3164 || c == 0xFFA0 ||
      (c >= 0x1D173 && c <= 0x1D17A)) {
    return Update::ignore;
  }
  // CJK compatibility ideographs whose decomposition the old table did not use: mapped to it.
  if (c == 0x2F868 || c == 0x2F874 || c == 0x2F91F || c == 0x2F95F || c == 0x2F9BF) {
    return Update::decompose;
  }
  return Update::none;
}

void append_utf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, c, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// Returns true and sets *updated when domain (well-formed UTF-8) holds a code point above.
bool apply_table_updates(std::string_view domain, std::string* updated) {
  bool any = false;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(domain.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(domain.data());
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    const Update update = c < 0x80 ? Update::none : update_for(c);
    if (update == Update::none) {
      if (any)
        updated->append(
            domain.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
      continue;
    }
    if (!any) {
      any = true;
      updated->assign(domain.substr(0, static_cast<std::size_t>(start)));
    }
    switch (update) {
      case Update::case_fold:
        append_utf8(*updated, u_foldCase(c, U_FOLD_CASE_DEFAULT));
        break;
      case Update::sharp_s:
        append_utf8(*updated, 0x00DF);
        break;
      case Update::decompose: {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
        UChar decomposition[8];
        const int32_t n =
            U_SUCCESS(status) ? unorm2_getDecomposition(nfc, c, decomposition, 8, &status) : -1;
        if (U_FAILURE(status) || n <= 0) {
          append_utf8(*updated, c);
          break;
        }
        for (int32_t k = 0; k < n;) {
          UChar32 d;
          U16_NEXT(decomposition, k, n, d);
          append_utf8(*updated, d);
        }
        break;
      }
      case Update::ignore:
      case Update::none:
        break;
    }
  }
  return any;
}

}  // namespace

bool unicode_domain_to_ascii(std::string& out, std::string_view input, bool be_strict) {
  std::string updated;
  const std::string_view domain = apply_table_updates(input, &updated) ? updated : input;
  // ICU rewrites the whole buffer for each Punycode label, so its time grows with the square of
  // the label count. Real domains are at most 253 bytes; a non-ASCII one above this cap fails.
  constexpr std::size_t kMaxUnicodeDomain = 64 * 1024;
  const UIDNA* idna = uts46(be_strict);
  if (idna == nullptr || domain.size() > kMaxUnicodeDomain) return false;
  const std::uint32_t ignored = be_strict ? 0 : (kHyphenErrors | kDnsLengthErrors);

  char stack_buffer[256];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  const auto length = static_cast<int32_t>(domain.size());
  int32_t written = uidna_nameToASCII_UTF8(idna, domain.data(), length, stack_buffer,
                                           sizeof stack_buffer, &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(written));
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    written = uidna_nameToASCII_UTF8(idna, domain.data(), length, out.data() + start, written,
                                     &info, &status);
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0) return false;
    out.resize(start + static_cast<std::size_t>(written));
    return true;
  }
  if (U_FAILURE(status) || (info.errors & ~ignored) != 0) return false;
  out.append(stack_buffer, static_cast<std::size_t>(written));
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
