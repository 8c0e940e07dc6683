/*
 * Loads JSON arrays of test entries into case structs and builds readable test names from their
 * inputs. Both loaders follow one path: the raw file text is repaired before the JSON parser sees
 * it, then each string member or piece array is flattened into plain bytes. The helpers report
 * trouble by throwing, and the loaders turn that into an empty list plus a message, so one bad
 * entry discards the whole file.
 */
#include "wpt_data.h"

#include <halvora/url/url.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace halvora::url::testing {
namespace {

using nlohmann::json;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::runtime_error("bad hex digit in \"bytes\"");
}

// A string member, or the concatenation of an array of pieces.
std::string text(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_array()) throw std::runtime_error("expected a string or an array of pieces");
  std::string out;
  for (const json& piece : value) {
    if (piece.is_string()) {
      out += piece.get<std::string>();
    } else if (piece.contains("repeat")) {
      const std::string unit = piece.at("repeat").get<std::string>();
      const auto times = piece.at("times").get<std::size_t>();
      out.reserve(out.size() + unit.size() * times);
      for (std::size_t i = 0; i < times; ++i) out += unit;
    } else if (piece.contains("bytes")) {
      const std::string hex = piece.at("bytes").get<std::string>();
      for (std::size_t i = 0; i < hex.size();) {
        // Spaces may stand between pairs but not inside one: "C3 A9" gives two bytes, the first 12
        // * 16 + 3 = 195, while "C 3" throws in hex_digit.
        if (hex[i] == ' ') {
          ++i;
          continue;
        }
        if (i + 1 >= hex.size()) throw std::runtime_error("odd \"bytes\"");
        out.push_back(static_cast<char>(hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1])));
        i += 2;
      }
    } else {
      throw std::runtime_error("unknown piece");
    }
  }
  return out;
}

// Sets *value only on success. Each character is tested before hex_digit sees it, because that
// would throw, and a malformed escape has to stay in the text for the JSON parser to report.
bool read_hex4(std::string_view s, std::size_t i, unsigned* value) {
  if (i + 4 > s.size()) return false;
  unsigned v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const char c = s[k];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
    v = v * 16 + static_cast<unsigned>(hex_digit(c));
  }
  *value = v;
  return true;
}

// Rewrites \u escapes of lone UTF-16 surrogates as \uFFFD. A browser's URL parser sees such
// strings only after WebIDL's USVString conversion, which makes exactly that replacement; a
// UTF-8 caller of ours has to do the same before calling parse().
std::string replace_lone_surrogate_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      in_string = false;
      out.push_back(c);
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out.push_back(c);
      continue;
    }
    unsigned unit = 0;
    if (text[i + 1] != 'u' || !read_hex4(text, i + 2, &unit) || unit < 0xD800 || unit > 0xDFFF) {
      // Both characters are consumed together, so an escaped quote does not end the string, and
      // the second backslash of an escaped backslash does not start a new escape.
      out.append(text.substr(i, 2));  // any other escape, kept as it is
      ++i;
      continue;
    }
    unsigned low = 0;
    const bool pair = unit <= 0xDBFF && text.substr(i + 6, 2) == "\\u" &&
                      read_hex4(text, i + 8, &low) && low >= 0xDC00 && low <= 0xDFFF;
    if (pair) {
      out.append(text.substr(i, 12));
      i += 11;
    } else {
      // Only this escape's six characters are consumed (5 here, 1 by the loop), so a valid pair
      // right after a lone surrogate is still recognised.
      out += "\\uFFFD";
      i += 5;
    }
  }
  return out;
}

json read_json(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::stringstream buffer;
  buffer << file.rdbuf();
  // The replacement has to come before parsing, because nlohmann::json rejects a lone surrogate
  // escape as a syntax error.
  return json::parse(replace_lone_surrogate_escapes(buffer.str()));
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string wpt_data_path(std::string_view file_name) {
  return std::string(HALVORA_WPT_URL_DIR) + "/" + std::string(file_name);
}

std::string extra_data_path(std::string_view file_name) {
  return std::string(HALVORA_URL_TEST_DIR) + "/" + std::string(file_name);
}

std::vector<UrlTestCase> load_url_tests(const std::string& path, std::string* error) {
  std::vector<UrlTestCase> cases;
  try {
    const json data = read_json(path);
    for (std::size_t i = 0; i < data.size(); ++i) {
      const json& item = data.at(i);
      // Skipped entries still advance i, so index stays the position in the file.
      if (item.is_string()) continue;  // comment
      UrlTestCase c;
      c.file = base_name(path);
      c.index = i;
      c.input = text(item.at("input"));
      if (!item.at("base").is_null()) c.base = text(item.at("base"));
      c.failure = item.value("failure", false);
      // A failing entry need not have the URL members, and its expected map stays empty. For the
      // others a missing key throws, except origin, which is optional.
      if (!c.failure) {
        for (const char* key : {"href", "protocol", "username", "password", "host", "hostname",
                                "port", "pathname", "search", "hash"}) {
          c.expected[key] = text(item.at(key));
        }
        if (item.contains("origin")) c.expected["origin"] = text(item.at("origin"));
      }
      cases.push_back(std::move(c));
    }
  } catch (const std::exception& e) {
    if (error != nullptr) *error = path + ": " + e.what();
    // Drops the entries read before the error, so a caller cannot take a partial list for the
    // whole file.
    cases.clear();
  }
  return cases;
}

std::vector<IdnaTestCase> load_idna_tests(const std::string& path, std::string* error) {
  std::vector<IdnaTestCase> cases;
  try {
    const json data = read_json(path);
    for (std::size_t i = 0; i < data.size(); ++i) {
      const json& item = data.at(i);
      if (item.is_string()) continue;
      IdnaTestCase c;
      c.file = base_name(path);
      c.index = i;
      c.input = text(item.at("input"));
      if (!item.at("output").is_null()) c.output = text(item.at("output"));
      c.url_standard_only = item.value("urlStandardOnly", false);
      cases.push_back(std::move(c));
    }
  } catch (const std::exception& e) {
    if (error != nullptr) *error = path + ": " + e.what();
    cases.clear();
  }
  return cases;
}

void PrintTo(const UrlTestCase& c, std::ostream* os) {
  *os << c.file << " entry " << c.index << " " << json_string_literal(c.input);
}

void PrintTo(const IdnaTestCase& c, std::ostream* os) {
  *os << c.file << " entry " << c.index << " " << json_string_literal(c.input);
}

std::string case_name(std::size_t index, std::string_view input) {
  std::string name = std::to_string(index);
  while (name.size() < 4) name.insert(0, "0");
  name += "_";
  std::size_t kept = 0;
  bool last_was_underscore = true;
  for (char c : input) {
    if (kept >= 40) break;
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      name.push_back(c);
      last_was_underscore = false;
      ++kept;
    } else if (!last_was_underscore) {
      name.push_back('_');
      last_was_underscore = true;
      ++kept;
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

}  // namespace halvora::url::testing
