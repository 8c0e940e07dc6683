#pragma once
// Calling the commands of a CommandTable the way the dispatcher does after the call check,
// and what command tests share: the caller, the events a family emitted, the granted list.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <halvora/config/capability.h>
#include <halvora/url/url.h>
#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands::testing {

inline CallContext context(std::string window = "main", std::string web_view = "main") {
  return CallContext{std::move(window),
                     std::move(web_view),
                     url::parse("https://app.halvora.com/projeler").value(),
                     {}};
}

// The answer `id` gave during the call, or nullopt when it answers later (or not at all).
inline std::optional<Result<Json>> call_deferred(const CommandTable& table, std::string_view id,
                                                 const Json& args,
                                                 const CallContext& ctx = context()) {
  const Command* command = table.find(id);
  if (command == nullptr) return Result<Json>(fail("no command " + std::string(id)));
  std::optional<Result<Json>> answer;
  (*command)(ctx, args, [&answer](Result<Json> r) { answer = std::move(r); });
  return answer;
}

// Runs `id` with `args` and returns its answer; fails the test when the command is missing
// or does not answer at once.
inline Result<Json> call(const CommandTable& table, std::string_view id, const Json& args,
                         const CallContext& ctx = context()) {
  if (table.find(id) == nullptr) {
    ADD_FAILURE() << "no command " << id;
    return fail("missing");
  }
  auto answer = call_deferred(table, id, args, ctx);
  if (!answer) {
    ADD_FAILURE() << id << " did not answer";
    return fail("no answer");
  }
  return std::move(*answer);
}

// The answer's value, or the error text prefixed with "error: ".
inline std::string outcome(const Result<Json>& answer) {
  return answer ? answer->dump() : "error: " + answer.error().message;
}

// The services whose commands the capability grants pages ("plugin:<service>|<name>").
inline std::vector<std::string> granted_services() {
  std::vector<std::string> services;
  for (const auto& [id, entries] : config::main_capability().commands) {
    const std::string service = id.substr(7, id.find('|') - 7);  // after "plugin:"
    if (services.empty() || services.back() != service) services.push_back(service);
  }
  return services;
}

// Every command the capability grants pages in `service` is in `table`.
inline void expect_every_granted_command(const CommandTable& table, std::string_view service) {
  const std::string prefix = "plugin:" + std::string(service) + "|";
  int granted = 0;
  for (const auto& [id, entries] : config::main_capability().commands) {
    if (!id.starts_with(prefix)) continue;
    ++granted;
    EXPECT_NE(table.find(id), nullptr) << id;
  }
  EXPECT_GT(granted, 0) << prefix;
}

// Events emitted, in order.
struct EventLog {
  std::vector<std::pair<std::string, Json>> events;
  EmitEvent emitter() {
    return [this](std::string_view name, const Json& payload) {
      events.emplace_back(std::string(name), payload);
    };
  }
};

}  // namespace halvora::shell::commands::testing
