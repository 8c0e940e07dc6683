// Reading named arguments: each reader against values of every JSON kind.

#include "commands/arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace halvora::shell::commands {
namespace {

// The outcome of a reader as text: the value, "none" for nullopt, or "error: ...".
template <class T>
std::string show(const Result<T>& r) {
  if (!r) return "error: " + r.error().message;
  // For these types *r is itself an optional, so the value is one dereference deeper. An optional
  // of a type not listed here would take the other branch.
  if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                std::is_same_v<T, std::optional<std::int64_t>> ||
                std::is_same_v<T, std::optional<bool>> ||
                std::is_same_v<T, std::optional<double>> ||
                std::is_same_v<T, std::optional<ResourceId>>) {
    // Strings keep their JSON quotes, so a real text "none" prints as "\"none\"" and cannot be
    // confused with a missing value.
    return *r ? Json(**r).dump() : "none";
  } else {
    return Json(*r).dump();
  }
}

// Rows fill this struct by position, so the order of the expected texts must stay the same here
// and in each row of the table.
struct ReadCase {
  const char* name;
  Json value;  // the member "a"
  std::string string, optional_string, boolean, integer, number, list, resource;
};

class ReadersTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadersTest, EachReaderTakesOnlyItsKind) {
  const ReadCase& c = GetParam();
  // A braced list of pairs that start with a string becomes a JSON object, here with the single
  // member "a".
  const Json args = {{"a", c.value}};
  EXPECT_EQ(show(string_arg(args, "a")), c.string);
  EXPECT_EQ(show(optional_string_arg(args, "a")), c.optional_string);
  EXPECT_EQ(show(bool_arg(args, "a")), c.boolean);
  EXPECT_EQ(show(integer_arg(args, "a")), c.integer);
  EXPECT_EQ(show(number_arg(args, "a")), c.number);
  EXPECT_EQ(show(string_list_arg(args, "a")), c.list);
  EXPECT_EQ(show(resource_id_arg(args, "a")), c.resource);
}

const std::string S = "error: argument \"a\" must be a string";
const std::string B = "error: argument \"a\" must be true or false";
const std::string I = "error: argument \"a\" must be a whole number";
const std::string N = "error: argument \"a\" must be a number";
const std::string L = "error: argument \"a\" must be an array of strings";
const std::string R = "error: argument \"a\" must be a resource id";
const std::string O = "error: argument \"a\" is out of range";

// The value decides, not how the number is stored: 7.0 reads as the integer 7, and 7 reads as the
// number 7.0. 4294967296 is 2^32, fine as an integer but refused as an id. 18446744073709551615 is
// 2^64 - 1, out of range as an integer yet still accepted as a number, rounded to the nearest
// double. Null is "none" for the optional string reader and an error in the other columns.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ReadersTest,
    ::testing::Values(ReadCase{"Text", "x", "\"x\"", "\"x\"", B, I, N, L, I},
                      ReadCase{"EmptyText", "", "\"\"", "\"\"", B, I, N, L, I},
                      ReadCase{"True", true, S, S, "true", I, N, L, I},
                      ReadCase{"Null", nullptr, S, "none", B, I, N, L, I},
                      ReadCase{"Seven", 7, S, S, B, "7", "7.0", L, "7"},
                      ReadCase{"SevenAsFloat", 7.0, S, S, B, "7", "7.0", L, "7"},
                      ReadCase{"Fraction", 7.5, S, S, B, I, "7.5", L, I},
                      ReadCase{"Zero", 0, S, S, B, "0", "0.0", L, R},
                      ReadCase{"Negative", -3, S, S, B, "-3", "-3.0", L, R},
                      ReadCase{"TooBigForId", 4294967296LL, S, S, B, "4294967296", "4294967296.0",
                               L, R},
                      ReadCase{"TooBigForInteger", 18446744073709551615ULL, S, S, B, O,
                               "1.8446744073709552e+19", L, R},
                      ReadCase{"HugeFloat", 1e300, S, S, B, O, "1e+300", L, R},
                      ReadCase{"Texts", Json::array({"a", "b"}), S, S, B, I, N, "[\"a\",\"b\"]", I},
                      ReadCase{"MixedList", Json::array({"a", 1}), S, S, B, I, N, L, I},
                      ReadCase{"EmptyList", Json::array(), S, S, B, I, N, "[]", I},
                      ReadCase{"Object", Json::object(), S, S, B, I, N, L, I}),
    [](const auto& info) { return std::string(info.param.name); });

// Whole numbers are exact up to 2^53 - 1, the largest a page's double carries exactly.
TEST(Arguments, WholeNumbersWithinTheirBounds) {
  // The defaults spell out the full exact range, and the later calls narrow it to 1..4.
  const auto integer = [](Json value, std::int64_t min = -MAX_WHOLE_NUMBER,
                          std::int64_t max = MAX_WHOLE_NUMBER) {
    return show(integer_arg(Json{{"a", std::move(value)}}, "a", min, max));
  };
  EXPECT_EQ(integer(9007199254740991LL), "9007199254740991");
  EXPECT_EQ(integer(-9007199254740991LL), "-9007199254740991");
  // This is 2^53, one past the limit. The next line tries the negative side as a float, so the
  // bounds have to hold for both ways of storing a number.
  EXPECT_EQ(integer(9007199254740992LL), O);
  EXPECT_EQ(integer(-9007199254740992.0), O);
  EXPECT_EQ(integer(5, 1, 4), O);
  EXPECT_EQ(integer(0, 1, 4), O);
  EXPECT_EQ(integer(4.0, 1, 4), "4");
  // 4.5 is above the maximum as well, but the wrong kind is reported rather than the range.
  EXPECT_EQ(integer(4.5, 1, 4), I);
  EXPECT_EQ(show(number_arg(Json{{"a", 2.5}}, "a", 0, 2)), O);
  EXPECT_EQ(show(optional_number_arg(Json{{"a", -3}}, "a", -2, 2)), O);
}

TEST(Arguments, ByteLists) {
  // The limit counts list elements and is 4 unless a call gives another.
  const auto bytes = [](Json value, std::size_t max_size = 4) {
    return show(byte_list_arg(Json{{"a", std::move(value)}}, "a", max_size));
  };
  const std::string not_bytes = "error: argument \"a\" must hold whole numbers from 0 to 255";
  // Both ends of the byte range are allowed, and 3.0 comes back as the whole number 3.
  EXPECT_EQ(bytes(Json::array({0, 255, 3.0})), "[0,255,3]");
  EXPECT_EQ(bytes(Json::array()), "[]");
  EXPECT_EQ(bytes(Json::array({256})), not_bytes);
  EXPECT_EQ(bytes(Json::array({-1})), not_bytes);
  EXPECT_EQ(bytes(Json::array({1.5})), not_bytes);
  EXPECT_EQ(bytes(Json::array({"1"})), not_bytes);
  // All three values are valid bytes, so only the count, 3 against a limit of 2, can cause this
  // error.
  EXPECT_EQ(bytes(Json::array({1, 2, 3}), 2), "error: argument \"a\" is too large");
  EXPECT_EQ(bytes("abc"), "error: argument \"a\" must be an array of byte values");
}

// A null optional member reads as missing; a present one is read like a required one.
TEST(Arguments, OptionalReadersTakeNullAsMissing) {
  const Json null_member = {{"a", nullptr}};
  EXPECT_EQ(show(optional_bool_arg(null_member, "a")), "none");
  EXPECT_EQ(show(optional_number_arg(null_member, "a")), "none");
  EXPECT_EQ(show(optional_resource_id_arg(null_member, "a")), "none");
  EXPECT_EQ(show(optional_integer_arg(null_member, "a")), "none");
  // Only null or an absent member reads as missing. A present value of the wrong kind, or the id 0
  // below, is an error and must not turn into "none".
  EXPECT_EQ(show(optional_bool_arg(Json{{"a", 1}}, "a")), B);
  EXPECT_EQ(show(optional_resource_id_arg(Json{{"a", 0}}, "a")), R);
  EXPECT_EQ(show(optional_resource_id_arg(Json{{"a", 3}}, "a")), "3");
  EXPECT_EQ(show(optional_number_arg(Json{{"a", "1"}}, "a")), N);
}

TEST(Arguments, MissingMembers) {
  const Json args = Json::object();
  EXPECT_EQ(show(string_arg(args, "a")), "error: missing argument \"a\"");
  EXPECT_EQ(show(optional_string_arg(args, "a")), "none");
  EXPECT_EQ(show(optional_integer_arg(args, "a")), "none");
  EXPECT_EQ(show(integer_arg(args, "a")), "error: missing argument \"a\"");
  EXPECT_FALSE(value_arg(args, "a"));
  // The inner {1, 2} becomes an array, not an object, because its elements are not pairs starting
  // with a string. value_arg hands it back unchanged.
  EXPECT_EQ(*value_arg(Json{{"a", {1, 2}}}, "a"), Json({1, 2}));
}

TEST(Arguments, ArgumentsThatAreNoObjectHaveNoMembers) {
  // An array, a text and null give the same message as an empty object; the error does not say
  // that the container itself has the wrong kind.
  for (const Json& args : {Json::array({1}), Json("a"), Json(nullptr)}) {
    EXPECT_EQ(show(string_arg(args, "a")), "error: missing argument \"a\"");
  }
}

}  // namespace
}  // namespace halvora::shell::commands
