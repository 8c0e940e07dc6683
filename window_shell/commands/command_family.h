#pragma once
// Registering a service's commands, "plugin:<service>|<name>": the one way every command
// family adds its commands to the table.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

// A command that answers at once with what it returns.
using AnsweringCommand = std::function<Result<Json>(const CallContext& context, const Json& args)>;

class CommandFamily {
 public:
  CommandFamily(CommandTable& table, std::string_view service)
      : table_(table), prefix_("plugin:" + std::string(service) + "|") {}

  void add(std::string_view name, AnsweringCommand command) const {
    table_.add(prefix_ + std::string(name),
               [command = std::move(command)](const CallContext& context, const Json& args,
                                              Reply reply) { reply(command(context, args)); });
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
