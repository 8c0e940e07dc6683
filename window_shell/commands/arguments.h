#pragma once
// Reading a command's named JSON arguments: the one reader set of every command family.
// Every reader answers an error value naming the argument and what it should have been;
// none throws, so nothing a page sends can throw out of a command.
//
// One form of error text per case:
//  - the member is missing: `missing argument "x"`; a missing or null optional member
//    reads as nullopt;
//  - a required member is null or of another kind: `argument "x" must be <kind>`;
//  - a number that is no whole number where one is wanted: `must be a whole number`;
//  - a whole number outside the bounds the command accepts: `is out of range`, except a
//    resource id, which answers `must be a resource id`.
// Whole numbers: JSON numbers from a page are doubles, so 1.0 counts as 1 and a whole
// number is exact only within +-(2^53 - 1); beyond that it is out of range.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

// The largest whole number a page's double carries exactly.
inline constexpr std::int64_t MAX_WHOLE_NUMBER = 9'007'199'254'740'991;  // 2^53 - 1

std::unexpected<Error> missing_argument(std::string_view name);
std::unexpected<Error> argument_error(std::string_view name, std::string_view problem);

Result<std::string> string_arg(const Json& args, std::string_view name);
Result<std::optional<std::string>> optional_string_arg(const Json& args, std::string_view name);

Result<bool> bool_arg(const Json& args, std::string_view name);
Result<std::optional<bool>> optional_bool_arg(const Json& args, std::string_view name);

// A whole number from `min` to `max`.
Result<std::int64_t> integer_arg(const Json& args, std::string_view name,
                                 std::int64_t min = -MAX_WHOLE_NUMBER,
                                 std::int64_t max = MAX_WHOLE_NUMBER);
Result<std::optional<std::int64_t>> optional_integer_arg(const Json& args, std::string_view name);

// A number from `min` to `max`.
Result<double> number_arg(const Json& args, std::string_view name,
                          double min = std::numeric_limits<double>::lowest(),
                          double max = std::numeric_limits<double>::max());
Result<std::optional<double>> optional_number_arg(
    const Json& args, std::string_view name, double min = std::numeric_limits<double>::lowest(),
    double max = std::numeric_limits<double>::max());

// An array of texts.
Result<std::vector<std::string>> string_list_arg(const Json& args, std::string_view name);
// An array of byte values (whole numbers 0..255), at most `max_size` of them.
Result<std::vector<std::uint8_t>> byte_list_arg(const Json& args, std::string_view name,
                                                std::size_t max_size);

// A resource id: a whole number from 1 to the largest id.
Result<ResourceId> resource_id_arg(const Json& args, std::string_view name);
Result<std::optional<ResourceId>> optional_resource_id_arg(const Json& args, std::string_view name);

// The member `name` whatever its kind; missing: an error.
Result<Json> value_arg(const Json& args, std::string_view name);

}  // namespace halvora::shell::commands
