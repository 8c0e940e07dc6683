/*
 * Compiles a small regular-expression subset into a list of steps, then tests a whole text against
 * it without backtracking. Each step admits one character, a literal or any, and may be optional
 * or repeating. Matching tracks the set of steps reachable after each character, so the time grows
 * with text length times step count.
 */
#include <halvora/config/text_pattern.h>

#include <string>

namespace halvora::config {

std::optional<TextPattern> TextPattern::compile(std::string_view source) {
  TextPattern pattern;
  for (std::size_t i = 0; i < source.size(); ++i) {
    Step step;
    const char c = source[i];
    if (c == '\\') {
      // A backslash needs a character after it to escape.
      if (++i == source.size()) return std::nullopt;
      step.literal = source[i];
    } else if (c == '.') {
      step.any = true;
    } else if (std::string_view("()[]{}|^$*+?").find(c) != std::string_view::npos) {
      return std::nullopt;  // unsupported syntax, or a quantifier with nothing before it
    } else {
      step.literal = c;
    }
    const char next = i + 1 < source.size() ? source[i + 1] : '\0';
    if (next == '*' || next == '?') {
      step.optional = true;
      step.repeat = next == '*';
      ++i;
    } else if (next == '+') {
      // So "a+" becomes the same two steps as "aa*".
      pattern.steps_.push_back(step);  // once, then any number of times
      step.optional = step.repeat = true;
      ++i;
    }
    pattern.steps_.push_back(step);
  }
  return pattern;
}

bool TextPattern::matches(std::string_view text) const {
  const std::size_t n = steps_.size();
  // reachable[i]: the text read so far can be followed by steps i.. (i == n: the end).
  std::vector<char> reachable(n + 1, 0), next(n + 1, 0);
  auto close = [&](std::vector<char>& set) {
    // One ascending pass is enough, since a mark set at i + 1 is examined next.
    for (std::size_t i = 0; i < n; ++i) {
      if (set[i] && steps_[i].optional) set[i + 1] = 1;
    }
  };
  reachable[0] = 1;
  close(reachable);
  for (const char c : text) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!reachable[i] || !steps_[i].admits(c)) continue;
      // A repeating step stays reachable and also opens its successor.
      next[steps_[i].repeat ? i : i + 1] = 1;
      if (steps_[i].repeat) next[i + 1] = 1;
      any = true;
    }
    if (!any) return false;
    close(next);
    reachable.swap(next);
  }
  return reachable[n] != 0;
}

}  // namespace halvora::config
