#pragma once
// Calling commands of a CommandTable directly, as the dispatcher would after the check.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <halvora/url/url.h>
#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands::testing {

inline CallContext context(std::string window = "main", std::string web_view = "main") {
  return CallContext{std::move(window),
                     std::move(web_view),
                     url::parse("https://app.halvora.com/projeler").value(),
                     {}};
}

// Runs `id` with `args` and returns its answer; fails the test when the command is missing
// or does not answer at once.
inline Result<Json> call(const CommandTable& table, const std::string& id, const Json& args,
                         const CallContext& ctx = context()) {
  const Command* command = table.find(id);
  if (command == nullptr) {
    ADD_FAILURE() << "no command " << id;
    return fail("missing");
  }
  std::optional<Result<Json>> answer;
  (*command)(ctx, args, [&](Result<Json> r) { answer = std::move(r); });
  if (!answer) {
    ADD_FAILURE() << id << " did not answer";
    return fail("no answer");
  }
  return *answer;
}

// The answer's value, or the error text prefixed with "error: ".
inline std::string outcome(const Result<Json>& answer) {
  return answer ? answer->dump() : "error: " + answer.error().message;
}

}  // namespace halvora::shell::commands::testing
