// The label checks of UTS #46 processing that need Unicode character properties: joiners
// (CheckJoiners, RFC 5892 appendix A.1 and A.2) and right-to-left text (CheckBidi, RFC 5893
// section 2). Character properties come from ICU.
#ifndef HALVORA_URL_SRC_IDNA_VALIDITY_H_
#define HALVORA_URL_SRC_IDNA_VALIDITY_H_

#include <string_view>

namespace halvora::url::detail {

// True when every U+200C and U+200D in label stands where RFC 5892 allows it.
bool joiners_allowed(std::u32string_view label) noexcept;

// True when label holds a code point of bidi class R, AL or AN (which makes its domain a
// Bidi domain name).
bool has_right_to_left(std::u32string_view label) noexcept;

// True when label meets the six conditions of RFC 5893 section 2 (an empty label does).
bool bidi_rule_holds(std::u32string_view label) noexcept;

// True when c has General_Category Mark (a label must not start with one).
bool is_combining_mark(char32_t c) noexcept;

}  // namespace halvora::url::detail

#endif  // HALVORA_URL_SRC_IDNA_VALIDITY_H_
