/*
 * Turns named members of a JSON object into typed values, or into errors that name the argument.
 * The readers of mandatory values go through `required`, which treats null like absence, and check
 * the type before converting, since nlohmann::json throws when `get` meets another type. The
 * optional string, boolean and id readers first ask `present` and then hand over to their
 * mandatory twin, so both accept the same values. No state is kept between calls.
 */
#include "image_args.h"

#include <limits>

#include "commands/arguments.h"

namespace halvora::shell::commands::args {
namespace {

// The member `key`, or null when `args` has none (or is not an object).
const Json* member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// The pointer refers into `args`, so it is good only while `args` lives unchanged. On success it
// is never null, which lets callers dereference it after checking the result alone.
Result<const Json*> required(const Json& args, std::string_view key) {
  const Json* value = member(args, key);
  if (value == nullptr || value->is_null()) return missing_argument(key);
  return value;
}

bool present(const Json* value) { return value != nullptr && !value->is_null(); }

// Brings the three ways the JSON library stores a number to one signed 64-bit value, then applies
// `min` and `max`, both inclusive.
Result<std::int64_t> as_integer(const Json& value, std::string_view key, std::int64_t min,
                                std::int64_t max) {
  std::int64_t number = 0;
  // Unsigned has to be asked first: is_number_integer is true for unsigned values as well, and one
  // above the signed maximum would turn negative there.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return argument_error(key, "is out of range");
    }
    number = static_cast<std::int64_t>(u);
  } else if (value.is_number_integer()) {
    number = value.get<std::int64_t>();
  } else if (value.is_number_float()) {
    // The range is tested before the cast, because casting a double beyond 64 bits is undefined;
    // the negated test also refuses NaN. 3.0 gives 3, while 2.5 is cast to 2, differs from it and
    // is refused.
    const double d = value.get<double>();
    // Whole numbers written with a fraction part ("3.0") are whole numbers.
    if (!(d >= -9.0e15 && d <= 9.0e15) || d != static_cast<double>(static_cast<std::int64_t>(d))) {
      return argument_error(key, "must be a whole number");
    }
    number = static_cast<std::int64_t>(d);
  } else {
    return argument_error(key, "must be a number");
  }
  if (number < min || number > max) return argument_error(key, "is out of range");
  return number;
}

}  // namespace

Result<> require_object(const Json& args) {
  if (!args.is_object()) return fail("the arguments must be a JSON object");
  return {};
}

Result<std::string> string(const Json& args, std::string_view key) {
  auto value = required(args, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return argument_error(key, "must be a string");
  return (*value)->get<std::string>();
}

Result<bool> boolean(const Json& args, std::string_view key) {
  auto value = required(args, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) return argument_error(key, "must be true or false");
  return (*value)->get<bool>();
}

Result<std::int64_t> integer(const Json& args, std::string_view key, std::int64_t min,
                             std::int64_t max) {
  auto value = required(args, key);
  if (!value) return std::unexpected(value.error());
  return as_integer(**value, key, min, max);
}

// Ids start at 1, so 0 is refused. The upper bound keeps the cast lossless: 4294967296 is out of
// range rather than cut to 0.
Result<ResourceId> resource_id(const Json& args, std::string_view key) {
  auto number = integer(args, key, 1, std::numeric_limits<ResourceId>::max());
  if (!number) return std::unexpected(number.error());
  return static_cast<ResourceId>(*number);
}

// Only absence and null give nullopt; a member of the wrong type is still an error.
Result<std::optional<std::string>> optional_string(const Json& args, std::string_view key) {
  if (!present(member(args, key))) return std::nullopt;
  auto value = string(args, key);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::string>(std::move(*value));
}

Result<std::optional<bool>> optional_boolean(const Json& args, std::string_view key) {
  if (!present(member(args, key))) return std::nullopt;
  auto value = boolean(args, key);
  if (!value) return std::unexpected(value.error());
  return std::optional<bool>(*value);
}

Result<std::optional<ResourceId>> optional_resource_id(const Json& args, std::string_view key) {
  if (!present(member(args, key))) return std::nullopt;
  auto value = resource_id(args, key);
  if (!value) return std::unexpected(value.error());
  return std::optional<ResourceId>(*value);
}

Result<std::optional<double>> optional_number(const Json& args, std::string_view key) {
  const Json* value = member(args, key);
  if (!present(value)) return std::nullopt;
  if (!value->is_number()) return argument_error(key, "must be a number");
  const double d = value->get<double>();
  if (!(d >= -1.0e9 && d <= 1.0e9)) return argument_error(key, "is out of range");
  return std::optional<double>(d);
}

Result<std::vector<std::uint8_t>> bytes(const Json& args, std::string_view key,
                                        std::size_t max_size) {
  auto value = required(args, key);
  if (!value) return std::unexpected(value.error());
  const Json& array = **value;
  if (!array.is_array()) return argument_error(key, "must be an array of byte values");
  // Tested before the reserve, so `max_size` also bounds the memory taken here.
  if (array.size() > max_size) return argument_error(key, "is too large");
  std::vector<std::uint8_t> out;
  out.reserve(array.size());
  for (const Json& element : array) {
    if (!element.is_number_unsigned() && !element.is_number_integer()) {
      return argument_error(key, "must hold whole numbers from 0 to 255");
    }
    // An unsigned value above the signed maximum becomes negative in this conversion, so the lower
    // bound catches it. 3.0 never gets here, though `integer` would take it.
    const std::int64_t b = element.get<std::int64_t>();
    if (b < 0 || b > 255) return argument_error(key, "must hold whole numbers from 0 to 255");
    out.push_back(static_cast<std::uint8_t>(b));
  }
  return out;
}

}  // namespace halvora::shell::commands::args
