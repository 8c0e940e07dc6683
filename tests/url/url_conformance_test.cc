// Every entry of the WPT URL data (urltestdata.json, toascii.json, IdnaTestV2.json) and of our
// own extra_urltestdata.json, one GoogleTest case each.
#include <gtest/gtest.h>
#include <halvora/url/idna.h>
#include <halvora/url/url.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "url_invariants.h"
#include "wpt_data.h"

namespace halvora::url::testing {
namespace {

std::string load_error;  // set by the loaders below, checked by DataFiles.Load

std::vector<UrlTestCase> url_cases(const std::string& path) {
  std::string error;
  auto cases = load_url_tests(path, &error);
  if (!error.empty()) load_error += error + "\n";
  return cases;
}

std::vector<IdnaTestCase> idna_cases(const std::string& path) {
  std::string error;
  auto cases = load_idna_tests(path, &error);
  if (!error.empty()) load_error += error + "\n";
  return cases;
}

// The value of one getter, by its name in the test data.
std::string getter(const Url& url, std::string_view name) {
  if (name == "href") return std::string(url.href());
  if (name == "origin") return url.origin();
  if (name == "protocol") return url.protocol();
  if (name == "username") return std::string(url.username());
  if (name == "password") return std::string(url.password());
  if (name == "host") return url.host_api();
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port_api();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search();
  if (name == "hash") return url.hash();
  ADD_FAILURE() << "unknown getter " << name;
  return {};
}

std::string printable(std::string_view s) { return json_string_literal(s); }

// Entries we do not pass, each with the reason. Everything else must pass.
struct KnownFailure {
  std::string_view file;
  std::size_t index;
  std::string_view reason;
};
// None at present; add entries as {file, index, reason}.
constexpr std::array<KnownFailure, 0> kKnownFailures{};

const KnownFailure* known_failure(std::string_view file, std::size_t index) {
  for (const KnownFailure& k : kKnownFailures) {
    if (k.file == file && k.index == index) return &k;
  }
  return nullptr;
}

// ---- urltestdata.json and extra_urltestdata.json ----

class UrlTestData : public ::testing::TestWithParam<UrlTestCase> {};

TEST_P(UrlTestData, Parses) {
  const UrlTestCase& c = GetParam();
  if (const KnownFailure* k = known_failure(c.file, c.index)) GTEST_SKIP() << k->reason;
  SCOPED_TRACE("input " + printable(c.input) + " base " +
               (c.base ? printable(*c.base) : std::string("null")));
  const ParseResult result = c.base ? parse(c.input, *c.base) : parse(c.input);
  if (c.failure) {
    EXPECT_FALSE(result) << "parsed as " << result->href();
    // A string that fails to parse also fails as a base.
    EXPECT_FALSE(parse("about:blank", c.input)) << "usable as a base";
    return;
  }
  ASSERT_TRUE(result) << "failed: " << result.error();
  for (const auto& [name, value] : c.expected) {
    EXPECT_EQ(getter(*result, name), value) << name;
  }
  EXPECT_EQ(check_invariants(*result), "");
  EXPECT_EQ(check_reparse(*result), "");
}

std::string url_case_name(const ::testing::TestParamInfo<UrlTestCase>& info) {
  return case_name(info.param.index, info.param.input);
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData,
                         ::testing::ValuesIn(url_cases(wpt_data_path("urltestdata.json"))),
                         url_case_name);
// Lone surrogates in this file read as U+FFFD (see wpt_data.h), as in a browser.
INSTANTIATE_TEST_SUITE_P(
    WptJavascriptOnly, UrlTestData,
    ::testing::ValuesIn(url_cases(wpt_data_path("urltestdata-javascript-only.json"))),
    url_case_name);
INSTANTIATE_TEST_SUITE_P(Extra, UrlTestData,
                         ::testing::ValuesIn(url_cases(extra_data_path("extra_urltestdata.json"))),
                         url_case_name);

// ---- toascii.json and IdnaTestV2.json ----

class DomainToAscii : public ::testing::TestWithParam<IdnaTestCase> {};

// Runs domain_to_ascii, then the same input as the host of "https://<input>/x": the URL must
// fail exactly when domain to ASCII fails, and otherwise carry the ASCII form as its host.
TEST_P(DomainToAscii, Converts) {
  const IdnaTestCase& c = GetParam();
  if (const KnownFailure* k = known_failure(c.file, c.index)) GTEST_SKIP() << k->reason;
  SCOPED_TRACE("input " + printable(c.input));
  if (c.input.empty()) {
    // UTS #46 ToASCII turns "" into "" (the file's value); the URL Standard's domain to ASCII
    // then fails on the empty result. (WPT itself cannot test "" through a URL.)
    EXPECT_FALSE(domain_to_ascii(c.input).has_value());
    return;
  }
  const auto ascii = domain_to_ascii(c.input);
  if (c.output) {
    ASSERT_TRUE(ascii.has_value()) << "failed, expected " << printable(*c.output);
    EXPECT_EQ(*ascii, *c.output);
  } else {
    EXPECT_FALSE(ascii.has_value()) << "gave " << printable(*ascii);
  }

  const ParseResult url = parse("https://" + c.input + "/x");
  if (c.output) {
    ASSERT_TRUE(url) << "URL failed: " << url.error();
    EXPECT_EQ(url->hostname(), *c.output);
    EXPECT_EQ(url->host_api(), *c.output);
    EXPECT_EQ(url->pathname(), "/x");
    EXPECT_EQ(url->href(), "https://" + *c.output + "/x");
    EXPECT_EQ(check_invariants(*url), "");
  } else {
    EXPECT_FALSE(url) << "URL parsed as " << url->href();
  }
}

std::string idna_case_name(const ::testing::TestParamInfo<IdnaTestCase>& info) {
  return case_name(info.param.index, info.param.input);
}

INSTANTIATE_TEST_SUITE_P(ToAscii, DomainToAscii,
                         ::testing::ValuesIn(idna_cases(wpt_data_path("toascii.json"))),
                         idna_case_name);
INSTANTIATE_TEST_SUITE_P(IdnaTestV2, DomainToAscii,
                         ::testing::ValuesIn(idna_cases(wpt_data_path("IdnaTestV2.json"))),
                         idna_case_name);

TEST(DataFiles, Load) { EXPECT_EQ(load_error, ""); }

}  // namespace
}  // namespace halvora::url::testing
