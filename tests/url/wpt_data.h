// Loading of the WPT URL test data (and our extra cases, in the same format).
#ifndef HALVORA_TESTS_URL_WPT_DATA_H_
#define HALVORA_TESTS_URL_WPT_DATA_H_

#include <cstddef>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::url::testing {

// One object of urltestdata.json.
struct UrlTestCase {
  std::string file;       // file name, without folders
  std::size_t index = 0;  // position in the file's top-level array
  std::string input;
  std::optional<std::string> base;
  bool failure = false;
  // href, protocol, username, password, host, hostname, port, pathname, search, hash and, when
  // given, origin.
  std::map<std::string, std::string, std::less<>> expected;
};

// One object of toascii.json or IdnaTestV2.json.
struct IdnaTestCase {
  std::string file;
  std::size_t index = 0;
  std::string input;
  std::optional<std::string> output;  // nullopt: must fail
  bool url_standard_only = false;
};

// Full path of a file in tests/data/wpt-url/ or tests/url/.
std::string wpt_data_path(std::string_view file_name);
std::string extra_data_path(std::string_view file_name);

// Readers. A \\u escape of a lone UTF-16 surrogate reads as U+FFFD. On an unreadable or malformed
// file they return no cases and set *error. String members may also be written as an array of
// pieces, concatenated: a string, {"repeat": S, "times": N} or {"bytes": "hex pairs separated by
// spaces"} (for huge or ill-formed input).
std::vector<UrlTestCase> load_url_tests(const std::string& path, std::string* error);
std::vector<IdnaTestCase> load_idna_tests(const std::string& path, std::string* error);

void PrintTo(const UrlTestCase& c, std::ostream* os);
void PrintTo(const IdnaTestCase& c, std::ostream* os);

// A name usable as a GoogleTest parameter name: index and a readable slice of the input.
std::string case_name(std::size_t index, std::string_view input);

}  // namespace halvora::url::testing

#endif  // HALVORA_TESTS_URL_WPT_DATA_H_
