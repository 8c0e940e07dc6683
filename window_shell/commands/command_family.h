#pragma once
// Registering a service's commands, "plugin:<service>|<name>": the one way every command
// family adds its commands to the table.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

// A command that answers at once with what it returns.
using AnsweringCommand = std::function<Result<Json>(const CallContext& context, const Json& args)>;

// One row of a family's table of commands: its name and its function, which receives the
// family's state, the call and the call's arguments.
template <class State>
struct CommandRow {
  std::string_view name;
  Result<Json> (*run)(State& state, const CallContext& context, const Json& args);
};

class CommandFamily {
 public:
  CommandFamily(CommandTable& table, std::string_view service)
      : table_(table), prefix_("plugin:" + std::string(service) + "|") {}

  void add(std::string_view name, AnsweringCommand command) const {
    table_.add(prefix_ + std::string(name),
               [command = std::move(command)](const CallContext& context, const Json& args,
                                              Reply reply) { reply(command(context, args)); });
  }
  // Every command of `rows`, each run with `*state`. The commands keep `state`: a shared
  // pointer keeps the family's state alive with them; what a plain pointer points to must
  // outlive the table.
  template <class State, class Holder>
  void add_rows(Holder state, std::span<const CommandRow<State>> rows) const {
    for (const CommandRow<State>& row : rows) {
      add(row.name, [state, run = row.run](const CallContext& context, const Json& args) {
        return run(*state, context, args);
      });
    }
  }
  // A command that answers through its Reply, now or later from the event loop.
  void add_with_reply(std::string_view name, Command command) const {
    table_.add(prefix_ + std::string(name), std::move(command));
  }

 private:
  CommandTable& table_;
  std::string prefix_;
};

}  // namespace halvora::shell::commands
