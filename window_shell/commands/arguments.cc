#include "commands/arguments.h"

#include <cmath>
#include <limits>

namespace halvora::shell::commands {
namespace {

std::unexpected<Error> wrong_type(std::string_view name, std::string_view expected) {
  return argument_error(name, "must be " + std::string(expected));
}

// The member, or null when the arguments are no object or lack it.
const Json* member(const Json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

std::optional<std::int64_t> whole_number(const Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Within +-2^63, exactly whole.
    if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
        d < 9.2233720368547758e18) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

}  // namespace

std::unexpected<Error> missing_argument(std::string_view name) {
  return fail("missing argument \"" + std::string(name) + "\"");
}

std::unexpected<Error> argument_error(std::string_view name, std::string_view problem) {
  return fail("argument \"" + std::string(name) + "\" " + std::string(problem));
}

Result<std::string> string_arg(const Json& args, std::string_view name) {
  const Json* value = member(args, name);
  if (value == nullptr) return missing_argument(name);
  if (!value->is_string()) return wrong_type(name, "a string");
  return value->get<std::string>();
}

Result<std::optional<std::string>> optional_string_arg(const Json& args, std::string_view name) {
  const Json* value = member(args, name);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return wrong_type(name, "a string");
  return std::optional<std::string>(value->get<std::string>());
}

Result<bool> bool_arg(const Json& args, std::string_view name) {
  const Json* value = member(args, name);
  if (value == nullptr) return missing_argument(name);
  if (!value->is_boolean()) return wrong_type(name, "true or false");
  return value->get<bool>();
}

Result<std::int64_t> integer_arg(const Json& args, std::string_view name) {
  const Json* value = member(args, name);
  if (value == nullptr) return missing_argument(name);
  auto whole = whole_number(*value);
  if (!whole) return wrong_type(name, "a whole number");
  return *whole;
}

Result<std::optional<std::int64_t>> optional_integer_arg(const Json& args, std::string_view name) {
  const Json* value = member(args, name);
  if (value == nullptr || value->is_null()) return std::optional<std::int64_t>();
  auto whole = whole_number(*value);
  if (!whole) return wrong_type(name, "a whole number");
  return std::optional<std::int64_t>(*whole);
}

Result<double> number_arg(const Json& args, std::string_view name) {
  const Json* value = member(args, name);
  if (value == nullptr) return missing_argument(name);
  if (!value->is_number()) return wrong_type(name, "a number");
  const double d = value->get<double>();
  if (!std::isfinite(d)) return wrong_type(name, "a finite number");
  return d;
}

Result<std::vector<std::string>> string_list_arg(const Json& args, std::string_view name) {
  const Json* value = member(args, name);
  if (value == nullptr) return missing_argument(name);
  if (!value->is_array()) return wrong_type(name, "an array of strings");
  std::vector<std::string> list;
  list.reserve(value->size());
  for (const Json& item : *value) {
    if (!item.is_string()) return wrong_type(name, "an array of strings");
    list.push_back(item.get<std::string>());
  }
  return list;
}

Result<ResourceId> resource_id_arg(const Json& args, std::string_view name) {
  auto whole = integer_arg(args, name);
  if (!whole) return std::unexpected(whole.error());
  if (*whole < 1 || *whole > std::numeric_limits<ResourceId>::max()) {
    return wrong_type(name, "a resource id");
  }
  return static_cast<ResourceId>(*whole);
}

Result<Json> value_arg(const Json& args, std::string_view name) {
  const Json* value = member(args, name);
  if (value == nullptr) return missing_argument(name);
  return *value;
}

}  // namespace halvora::shell::commands
