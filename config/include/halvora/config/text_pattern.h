#pragma once
// The shell-open setting's pattern: a small subset of regular expressions, compiled once
// and matched against the whole text in time linear in the text and constant stack (a walk
// over the set of pattern positions reachable so far; nothing backtracks or recurses), so
// that no address a page sends, however long or crafted, can stall or crash the shell.

#include <optional>
#include <string_view>
#include <vector>

namespace halvora::config {

class TextPattern {
 public:
  // Compiles `source`: literal characters, '\' before a character taken literally, '.' for
  // any character but a line break ('\n', '\r'), and '*', '+', '?' after any of these.
  // Anything else (groups, classes, alternatives, anchors, counted repeats) is not
  // supported: nullopt.
  static std::optional<TextPattern> compile(std::string_view source);

  // True when the whole of `text` matches (anchored at both ends, byte by byte,
  // case-sensitive).
  bool matches(std::string_view text) const;

 private:
  struct Step {
    bool any = false;       // '.'
    char literal = 0;       // otherwise this byte
    bool repeat = false;    // may match again ('*', and the second half of '+')
    bool optional = false;  // may match no character ('*', '?')
    bool admits(char c) const { return any ? c != '\n' && c != '\r' : c == literal; }
  };
  std::vector<Step> steps_;
};

}  // namespace halvora::config
