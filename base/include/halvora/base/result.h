#pragma once
// Errors as values: every fallible operation of the program returns a Result. Nothing
// crosses the window-shell boundary as an exception.

#include <expected>
#include <string>
#include <utility>

namespace halvora {

// A failure with a printable text (shown verbatim in diagnostic lines).
struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace halvora

// Passing an error along: where `expr`, a Result, holds an error, the enclosing function
// returns that error; otherwise `name` is declared with its value, moved out.
//   HALVORA_TRY(path, string_arg(args, "path"));  // path: a std::string from here on
#define HALVORA_TRY(name, expr)                                                       \
  auto name##_or_error_ = (expr);                                                     \
  if (!name##_or_error_) return std::unexpected(std::move(name##_or_error_).error()); \
  auto name = *std::move(name##_or_error_)

// The same for a Result whose value is not wanted (or a Result<> with none).
#define HALVORA_TRY_DO(expr)                                    \
  do {                                                          \
    if (auto halvora_done_ = (expr); !halvora_done_) {          \
      return std::unexpected(std::move(halvora_done_).error()); \
    }                                                           \
  } while (false)
