// Domain to ASCII through ICU's UTS #46 implementation.
#include <halvora/url/idna.h>
#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <climits>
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
  std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                          UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;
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

}  // namespace

bool unicode_domain_to_ascii(std::string& out, std::string_view domain, bool be_strict) {
  const UIDNA* idna = uts46(be_strict);
  if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return false;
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
