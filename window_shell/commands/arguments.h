#pragma once
// Reading a command's named JSON arguments. Every reader answers an error value naming
// the argument and what it should have been; none throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

// The texts of argument errors, in one form for every command family:
// `missing argument "x"` and `argument "x" <problem>` (e.g. `must be a string`).
std::unexpected<Error> missing_argument(std::string_view name);
std::unexpected<Error> argument_error(std::string_view name, std::string_view problem);

// The member `name` as text. Missing or of another type: an error.
Result<std::string> string_arg(const Json& args, std::string_view name);
// As above, but a missing member or null gives nullopt.
Result<std::optional<std::string>> optional_string_arg(const Json& args, std::string_view name);
Result<bool> bool_arg(const Json& args, std::string_view name);
// A whole number that fits `std::int64_t` (1.0 counts, 1.5 does not).
Result<std::int64_t> integer_arg(const Json& args, std::string_view name);
Result<std::optional<std::int64_t>> optional_integer_arg(const Json& args, std::string_view name);
Result<double> number_arg(const Json& args, std::string_view name);
// An array of texts.
Result<std::vector<std::string>> string_list_arg(const Json& args, std::string_view name);
// A resource id: a whole number from 1 to the largest id.
Result<ResourceId> resource_id_arg(const Json& args, std::string_view name);
// The member `name` whatever its type; missing: an error.
Result<Json> value_arg(const Json& args, std::string_view name);

}  // namespace halvora::shell::commands
