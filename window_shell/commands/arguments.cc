/*
 * Turns named members of a call's JSON arguments into checked C++ values, or into an error that
 * names the argument. The typed readers pick a presence rule, `required` or `optional`, and hand
 * it a lambda that checks the kind and range of the value found; value_arg looks the member up
 * itself and takes it whatever its kind. Whole numbers pass through whole_value, so integers,
 * resource ids and bytes agree on what counts as whole. Failures travel as return values built by
 * missing_argument and argument_error.
 */
#include "commands/arguments.h"

#include <cmath>

namespace halvora::shell::commands {
namespace {

std::unexpected<Error> wrong_kind(std::string_view name, std::string_view expected) {
  return argument_error(name, "must be " + std::string(expected));
}

// The member, or null when the arguments are no object or lack it.
const Json* member(const Json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  // The pointer aims into `args`, so it is valid only while `args` lives and is not changed.
  return it == args.end() ? nullptr : &*it;
}

bool absent(const Json* value) { return value == nullptr || value->is_null(); }

// The value as a number with no fraction, or nullopt. Integers beyond 2^53 come out
// rounded, which only ever matters for telling them out of range.
std::optional<double> whole_value(const Json& value) {
  // Unsigned is asked first because is_number_integer() is true for unsigned values as well, and
  // 2^63 read as an int64 would come out negative.
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The finite check is needed because trunc(infinity) equals infinity. 3.0 passes as 3; 3.5
    // truncates to 3, differs and is refused.
    if (std::isfinite(d) && std::trunc(d) == d) return d;
  }
  return std::nullopt;
}

Result<std::int64_t> read_integer(const Json& value, std::string_view name, std::int64_t min,
                                  std::int64_t max) {
  auto whole = whole_value(value);
  if (!whole) return wrong_kind(name, "a whole number");
  // The bounds are within +-2^53, where doubles are exact.
  if (*whole < static_cast<double>(min) || *whole > static_cast<double>(max)) {
    return argument_error(name, "is out of range");
  }
  return static_cast<std::int64_t>(*whole);
}

Result<double> read_number(const Json& value, std::string_view name, double min, double max) {
  if (!value.is_number()) return wrong_kind(name, "a number");
  const double d = value.get<double>();
  // Must come before the range test: NaN compares false with both bounds and would pass it.
  if (!std::isfinite(d)) return wrong_kind(name, "a finite number");
  if (d < min || d > max) return argument_error(name, "is out of range");
  return d;
}

Result<ResourceId> read_resource_id(const Json& value, std::string_view name) {
  auto whole = read_integer(value, name, 1, std::numeric_limits<ResourceId>::max());
  // Tells the two failures of read_integer apart: 0 is whole but below 1, so its error becomes
  // "must be a resource id", while 1.5 keeps "must be a whole number".
  if (!whole && whole_value(value)) return wrong_kind(name, "a resource id");
  if (!whole) return std::unexpected(whole.error());
  return static_cast<ResourceId>(*whole);
}

// Reads a required member with `read`: missing is an error, null is of the wrong kind.
template <class Read>
auto required(const Json& args, std::string_view name, Read read) -> decltype(read(args)) {
  // A null member is passed on to `read`, whose kind check refuses it; only a member that is not
  // there stops here.
  const Json* value = member(args, name);
  if (value == nullptr) return missing_argument(name);
  return read(*value);
}

// Reads an optional member with `read`: missing or null is nullopt.
template <class Read>
auto optional(const Json& args, std::string_view name, Read read)
    -> Result<std::optional<typename decltype(read(args))::value_type>> {
  using T = typename decltype(read(args))::value_type;
  const Json* value = member(args, name);
  if (absent(value)) return std::optional<T>();
  // A member that is present must still be valid: a bad value is returned as an error, not as
  // nullopt.
  HALVORA_TRY(read_value, read(*value));
  return std::optional<T>(std::move(read_value));
}

Result<std::string> read_string(const Json& value, std::string_view name) {
  if (!value.is_string()) return wrong_kind(name, "a string");
  return value.get<std::string>();
}

Result<bool> read_bool(const Json& value, std::string_view name) {
  if (!value.is_boolean()) return wrong_kind(name, "true or false");
  return value.get<bool>();
}

}  // namespace

std::unexpected<Error> missing_argument(std::string_view name) {
  return fail("missing argument \"" + std::string(name) + "\"");
}

std::unexpected<Error> argument_error(std::string_view name, std::string_view problem) {
  return fail("argument \"" + std::string(name) + "\" " + std::string(problem));
}

Result<std::string> string_arg(const Json& args, std::string_view name) {
  // The lambda holds `name` as a view, which is enough because `required` runs it before
  // returning.
  return required(args, name, [name](const Json& v) { return read_string(v, name); });
}

Result<std::optional<std::string>> optional_string_arg(const Json& args, std::string_view name) {
  return optional(args, name, [name](const Json& v) { return read_string(v, name); });
}

Result<bool> bool_arg(const Json& args, std::string_view name) {
  return required(args, name, [name](const Json& v) { return read_bool(v, name); });
}

Result<std::optional<bool>> optional_bool_arg(const Json& args, std::string_view name) {
  return optional(args, name, [name](const Json& v) { return read_bool(v, name); });
}

Result<std::int64_t> integer_arg(const Json& args, std::string_view name, std::int64_t min,
                                 std::int64_t max) {
  return required(args, name, [=](const Json& v) { return read_integer(v, name, min, max); });
}

Result<std::optional<std::int64_t>> optional_integer_arg(const Json& args, std::string_view name) {
  return optional(args, name, [name](const Json& v) {
    // The caller passes no bounds here, so a command that needs a narrower range has to check the
    // result itself.
    return read_integer(v, name, -MAX_WHOLE_NUMBER, MAX_WHOLE_NUMBER);
  });
}

Result<double> number_arg(const Json& args, std::string_view name, double min, double max) {
  return required(args, name, [=](const Json& v) { return read_number(v, name, min, max); });
}

Result<std::optional<double>> optional_number_arg(const Json& args, std::string_view name,
                                                  double min, double max) {
  return optional(args, name, [=](const Json& v) { return read_number(v, name, min, max); });
}

Result<std::vector<std::string>> string_list_arg(const Json& args, std::string_view name) {
  return required(args, name, [name](const Json& value) -> Result<std::vector<std::string>> {
    if (!value.is_array()) return wrong_kind(name, "an array of strings");
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const Json& item : value) {
      // One wrong element refuses the whole list; an empty array gives an empty list.
      if (!item.is_string()) return wrong_kind(name, "an array of strings");
      list.push_back(item.get<std::string>());
    }
    return list;
  });
}

Result<std::vector<std::uint8_t>> byte_list_arg(const Json& args, std::string_view name,
                                                std::size_t max_size) {
  return required(args, name, [=](const Json& value) -> Result<std::vector<std::uint8_t>> {
    if (!value.is_array()) return wrong_kind(name, "an array of byte values");
    // Checked before the reserve, so an oversized array costs no allocation here. A list of
    // exactly `max_size` elements passes.
    if (value.size() > max_size) return argument_error(name, "is too large");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (const Json& element : value) {
      auto byte = whole_value(element);
      // The range test has to come before the cast below, which is undefined for a double such as
      // 300 or -1. 255.0 counts as 255, while 256, 1.5 and the text "7" share one error.
      if (!byte || *byte < 0 || *byte > 255) {
        return argument_error(name, "must hold whole numbers from 0 to 255");
      }
      bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    return bytes;
  });
}

Result<ResourceId> resource_id_arg(const Json& args, std::string_view name) {
  return required(args, name, [name](const Json& v) { return read_resource_id(v, name); });
}

Result<std::optional<ResourceId>> optional_resource_id_arg(const Json& args,
                                                           std::string_view name) {
  return optional(args, name, [name](const Json& v) { return read_resource_id(v, name); });
}

Result<Json> value_arg(const Json& args, std::string_view name) {
  const Json* value = member(args, name);
  // Only absence is an error: a null member is returned as JSON null, unlike in the readers built
  // on `required`.
  if (value == nullptr) return missing_argument(name);
  return *value;
}

}  // namespace halvora::shell::commands
