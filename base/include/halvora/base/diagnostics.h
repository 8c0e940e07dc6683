#pragma once
// The shell's two ways of telling about a failure on standard error.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace halvora {

// A failure the shell survives and the user could act on: one line made of a fixed
// text that ends in ": " and one value (a target, a scheme or an error's text).
inline void diagnostic(std::string_view prefix, std::string_view value) {
  std::string line;
  line.reserve(prefix.size() + value.size() + 1);
  line.append(prefix).append(value).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// An unrecoverable failure, on any thread: the message goes to standard error and the
// process aborts at once. Nothing is unwound or cleaned up.
[[noreturn]] inline void fatal(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace halvora
