// Property: every URL we produce satisfies the invariants, and its href parses to itself. The
// inputs are all WPT and extra inputs, the IDNA inputs as hosts, and seeded random mutations
// of them.
#include <gtest/gtest.h>
#include <halvora/url/url.h>

#include <cstdint>
#include <string>
#include <vector>

#include "url_invariants.h"
#include "wpt_data.h"

namespace halvora::url::testing {
namespace {

struct Input {
  std::string input;
  std::optional<std::string> base;
};

std::vector<Input> corpus() {
  std::vector<Input> out;
  for (const char* file : {"urltestdata.json", "urltestdata-javascript-only.json"}) {
    for (auto& c : load_url_tests(wpt_data_path(file), nullptr)) out.push_back({c.input, c.base});
  }
  for (auto& c : load_url_tests(extra_data_path("extra_urltestdata.json"), nullptr)) {
    if (c.input.size() < 4096) out.push_back({c.input, c.base});  // huge ones: parsed once there
  }
  for (const char* file : {"toascii.json", "IdnaTestV2.json"}) {
    for (auto& c : load_idna_tests(wpt_data_path(file), nullptr)) {
      out.push_back({"https://" + c.input + "/x", std::nullopt});
      out.push_back({"sc://" + c.input + "/x", std::nullopt});
    }
  }
  return out;
}

// Checks one input; returns "" or a description of the first broken property.
std::string check(const std::string& input, const std::optional<std::string>& base_text) {
  std::optional<ParseResult> base;
  if (base_text) {
    base.emplace(parse(*base_text));
    if (!*base) return {};
    if (std::string e = check_invariants(**base); !e.empty()) return "base: " + e;
  }
  const ParseResult url = base ? parse(input, &**base) : parse(input);
  if (!url) return {};
  if (std::string e = check_invariants(*url); !e.empty()) return e;
  return check_reparse(*url, base ? &**base : nullptr);
}

class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : state_(seed) {}

  std::string mutate(std::string s, const std::vector<Input>& pool) {
    const int steps = 1 + static_cast<int>(next() % 4);
    for (int i = 0; i < steps; ++i) {
      const std::size_t pos = s.empty() ? 0 : next() % (s.size() + 1);
      switch (next() % 6) {
        case 0:  // insert a character that matters to the parser
          s.insert(pos, 1, kInteresting[next() % (sizeof kInteresting - 1)]);
          break;
        case 1:  // insert a fragment that matters to the parser
          s.insert(pos, kFragments[next() % std::size(kFragments)]);
          break;
        case 2:  // delete a few bytes
          if (!s.empty()) s.erase(next() % s.size(), 1 + next() % 3);
          break;
        case 3:  // overwrite a byte with any byte
          if (!s.empty()) s[next() % s.size()] = static_cast<char>(next() & 0xFF);
          break;
        case 4: {  // splice in a piece of another input
          const std::string& other = pool[next() % pool.size()].input;
          if (!other.empty()) {
            const std::size_t from = next() % other.size();
            s.insert(pos, other.substr(from, 1 + next() % 16));
          }
          break;
        }
        default:  // duplicate a slice
          if (!s.empty()) {
            const std::size_t from = next() % s.size();
            s.insert(pos, s.substr(from, 1 + next() % 8));
          }
      }
    }
    return s;
  }

 private:
  static constexpr char kInteresting[] = "/\\?#@:.%[]|^ \t\n\0x0123456789aAfF-+";
  static constexpr const char* kFragments[] = {
      "%2e",       "%2E%2e",       "..",          "./",           "//",   "\\\\",
      "C:",        "c|",           "[::1]",       "0x",           "%00",  "%ff",
      "%C3%A9",    "\xC3\xA9",     "\xFF",        "\xED\xA0\x80", "xn--", "\xE2\x80\x8D",
      "localhost", "file:",        "http:",       "sc:",          "@",    ":8080",
      "1.2.3.4",   "\xEF\xBC\x8E", "\xE3\x80\x82"};

  std::uint64_t next() {  // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  std::uint64_t state_;
};

TEST(Property, CorpusUrlsHoldInvariantsAndReparse) {
  for (const Input& in : corpus()) {
    const std::string error = check(in.input, in.base);
    EXPECT_EQ(error, "") << "input " << json_string_literal(in.input) << " base "
                         << (in.base ? json_string_literal(*in.base) : "null");
  }
}

TEST(Property, MutatedUrlsHoldInvariantsAndReparse) {
  const std::vector<Input> pool = corpus();
  Mutator mutator(0x5EEDF00DULL);
  int failures = 0;
  for (int round = 0; round < 20; ++round) {
    for (const Input& in : pool) {
      const std::string mutated = mutator.mutate(in.input, pool);
      const std::string error = check(mutated, in.base);
      if (!error.empty() && ++failures <= 20) {
        ADD_FAILURE() << error << "\n  input " << json_string_literal(mutated) << " base "
                      << (in.base ? json_string_literal(*in.base) : "null");
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace halvora::url::testing
