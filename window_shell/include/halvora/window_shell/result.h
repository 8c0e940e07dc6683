#pragma once
// Errors as values: every fallible window-shell operation returns a Result.
// Nothing crosses the window-shell boundary as an exception.

#include <expected>
#include <string>
#include <utility>

namespace halvora::shell {

// A failure with a printable text (shown verbatim in diagnostic lines).
struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace halvora::shell
