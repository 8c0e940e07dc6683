#pragma once
// Reading named JSON arguments for the image, menu and tray commands. Each reader gives
// a printable error naming the argument, so a page that sends the wrong shape learns
// what was wrong, and nothing it sends can throw out of a command.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands::args {

// The arguments must be a JSON object.
Result<> require_object(const Json& args);

// A member that must be present.
Result<std::string> string(const Json& args, std::string_view key);
Result<bool> boolean(const Json& args, std::string_view key);
Result<std::int64_t> integer(const Json& args, std::string_view key, std::int64_t min,
                             std::int64_t max);
Result<ResourceId> resource_id(const Json& args, std::string_view key);

// A member that may be missing or null (then nullopt).
Result<std::optional<std::string>> optional_string(const Json& args, std::string_view key);
Result<std::optional<bool>> optional_boolean(const Json& args, std::string_view key);
Result<std::optional<ResourceId>> optional_resource_id(const Json& args, std::string_view key);
Result<std::optional<double>> optional_number(const Json& args, std::string_view key);

// An array of byte values (integers 0..255), at most `max_size` of them.
Result<std::vector<std::uint8_t>> bytes(const Json& args, std::string_view key,
                                        std::size_t max_size);

}  // namespace halvora::shell::commands::args
