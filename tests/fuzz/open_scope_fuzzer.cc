// libFuzzer target: the pattern and scope matching behind opening addresses. The input is
// a page's address, or (split at the first NUL byte) a pattern and a text.
//  - The shell-open pattern, the opener's scope glob and the address parsing answer any
//    text without crashing, and agree with what they are meant to say.
//  - A pattern of the supported subset, and a glob, agree with a plain table-driven
//    reference matcher on short inputs; every input is matched in time linear in its
//    length (libFuzzer's -timeout catches anything slower).
#include <halvora/config/capability.h>
#include <halvora/config/text_pattern.h>
#include <halvora/url/url.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/service_commands.h"

namespace {

void require(bool condition, const char* what, std::string_view detail) {
  if (condition) return;
  const int shown = static_cast<int>(detail.size() > 200 ? 200 : detail.size());
  std::fprintf(stderr, "open scope: %s: %.*s\n", what, shown, detail.data());
  std::abort();
}

// Reference: matches[i][j] = pattern steps i.. match text j.., filled from the end.
// Patterns: literal, '\x' literal, '.', each optionally followed by '*', '+' or '?'.
struct RefStep {
  bool any;
  char c;
  char quantifier;  // 0, '*', '+', '?'
};

std::optional<std::vector<RefStep>> reference_compile(std::string_view p) {
  std::vector<RefStep> steps;
  for (std::size_t i = 0; i < p.size(); ++i) {
    RefStep s{false, p[i], 0};
    if (p[i] == '\\') {
      if (++i == p.size()) return std::nullopt;
      s.c = p[i];
    } else if (p[i] == '.') {
      s.any = true;
    } else if (std::string_view("()[]{}|^$*+?").find(p[i]) != std::string_view::npos) {
      return std::nullopt;
    }
    if (i + 1 < p.size() && (p[i + 1] == '*' || p[i + 1] == '+' || p[i + 1] == '?')) {
      s.quantifier = p[++i];
    }
    steps.push_back(s);
  }
  return steps;
}

bool reference_match(const std::vector<RefStep>& steps, std::string_view t) {
  const std::size_t n = steps.size(), m = t.size();
  std::vector<std::vector<char>> ok(n + 1, std::vector<char>(m + 1, 0));
  ok[n][m] = 1;
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m + 1; j-- > 0;) {
      const RefStep& s = steps[i];
      const bool here = j < m && (s.any ? t[j] != '\n' && t[j] != '\r' : t[j] == s.c);
      switch (s.quantifier) {
        case 0:
          ok[i][j] = here && ok[i + 1][j + 1];
          break;
        case '?':
          ok[i][j] = ok[i + 1][j] || (here && ok[i + 1][j + 1]);
          break;
        case '*':
          ok[i][j] = ok[i + 1][j] || (here && ok[i][j + 1]);
          break;
        default:  // '+': one, then as '*'
          ok[i][j] = here && (ok[i + 1][j + 1] || ok[i][j + 1]);
      }
    }
  }
  return ok[0][0];
}

bool reference_glob(std::string_view p, std::string_view t) {
  const std::size_t n = p.size(), m = t.size();
  std::vector<std::vector<char>> ok(n + 1, std::vector<char>(m + 1, 0));
  ok[n][m] = 1;
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m + 1; j-- > 0;) {
      ok[i][j] = p[i] == '*' ? ok[i + 1][j] || (j < m && ok[i][j + 1])
                             : j < m && p[i] == t[j] && ok[i + 1][j + 1];
    }
  }
  return ok[0][0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvora;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input as an address a page asks to open.
  static const auto shell_open = *config::TextPattern::compile("https://.+");
  const bool admitted = shell_open.matches(input);
  const bool expected = input.starts_with("https://") && input.size() > 8 &&
                        input.substr(8).find_first_of("\r\n") == std::string_view::npos;
  require(admitted == expected, "shell-open pattern", input);
  require(config::matches_pattern("https://*", input) == input.starts_with("https://"),
          "scope glob", input);
  if (auto address = shell::commands::address_to_open(input)) {
    for (const char c : address->href()) {
      require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "control character handed on",
              address->href());
    }
    require(url::parse(address->href()).has_value(), "serialised address does not parse",
            address->href());
  }

  // A pattern and a text, against the references.
  const std::size_t split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text = input.substr(split + 1);
  const auto compiled = config::TextPattern::compile(pattern);
  const auto reference = reference_compile(pattern);
  require(compiled.has_value() == reference.has_value(), "compiles", pattern);
  if (compiled) {
    const bool matched = compiled->matches(text);
    if (pattern.size() <= 64 && text.size() <= 256) {
      require(matched == reference_match(*reference, text), "pattern disagrees", input);
    }
  }
  const bool globbed = config::matches_pattern(pattern, text);
  if (pattern.size() <= 64 && text.size() <= 256) {
    require(globbed == reference_glob(pattern, text), "glob disagrees", input);
  }
  return 0;
}
