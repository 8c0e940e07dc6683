// The UTS #46 IDNA mapping table, generated into idna_table.cc from Unicode's data by
// url/tools/gen_idna_table.py.
#ifndef HALVORA_URL_SRC_IDNA_TABLE_H_
#define HALVORA_URL_SRC_IDNA_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halvora::url::detail {

// The statuses of the current table. Since Unicode 16 it has no disallowed_STD3_* statuses:
// UseSTD3ASCIIRules is a separate check on ASCII code points.
enum class IdnaStatus : std::uint8_t { valid, ignored, mapped, deviation, disallowed };

// Code points first..(next range's first - 1). mapping_length code points of kIdnaMappings
// from mapping_offset are the mapping of a mapped or deviation range.
struct IdnaRange {
  char32_t first;
  std::uint16_t mapping_offset;
  std::uint8_t mapping_length;
  IdnaStatus status;
};

extern const char kIdnaUnicodeVersion[];
extern const IdnaRange kIdnaRanges[];
extern const std::size_t kIdnaRangeCount;
extern const char32_t kIdnaMappings[];

// The table entry of c (any value; above U+10FFFF gives the last range, which is disallowed).
const IdnaRange& idna_lookup(char32_t c) noexcept;

inline std::u32string_view idna_mapping(const IdnaRange& range) noexcept {
  return {kIdnaMappings + range.mapping_offset, range.mapping_length};
}

}  // namespace halvora::url::detail

#endif  // HALVORA_URL_SRC_IDNA_TABLE_H_
