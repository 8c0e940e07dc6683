#pragma once
// Calling a command of a table the way the channel does, for tests of the image, menu
// and tray commands.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <halvora/config/capability.h>
#include <halvora/window_shell/commands.h>

namespace halvora::testing {

using shell::commands::Json;

// The answer of `id` called with `args`, when it answered during the call.
inline std::optional<shell::Result<Json>> call(const shell::commands::CommandTable& table,
                                               std::string_view id, const Json& args,
                                               std::string window = "main") {
  const auto* command = table.find(id);
  if (command == nullptr) return shell::Result<Json>(shell::fail("no command " + std::string(id)));
  std::optional<shell::Result<Json>> answer;
  shell::commands::CallContext context{
      std::move(window), "main", *url::parse("https://app.halvora.com/projeler"), {}};
  (*command)(context, args, [&answer](shell::Result<Json> r) { answer = std::move(r); });
  return answer;
}

// Every command the capability grants pages in `family` ("plugin:<family>|") is in `table`.
inline void expect_every_granted_command(const shell::commands::CommandTable& table,
                                         std::string_view family) {
  const std::string prefix = "plugin:" + std::string(family) + "|";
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
  shell::commands::EmitEvent emitter() {
    return [this](std::string_view name, const Json& payload) {
      events.emplace_back(std::string(name), payload);
    };
  }
};

}  // namespace halvora::testing
