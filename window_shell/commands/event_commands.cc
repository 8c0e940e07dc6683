#include "commands/event_commands.h"

#include <limits>
#include <optional>
#include <string>

#include "commands/arguments.h"
#include "commands/command_family.h"

namespace halvora::shell::commands {
namespace {

Result<std::string> event_name(const Json& args) {
  auto name = string_arg(args, "event");
  if (!name) return name;
  if (!EventRouter::valid_event_name(*name)) {
    return fail("invalid event name: use 1 to 256 letters, digits, '-', '/', ':' or '_'");
  }
  return name;
}

Json payload_of(const Json& args) {
  auto it = args.find("payload");
  return it == args.end() ? Json(nullptr) : *it;
}

Result<Json> emit_command(EventRouter& events, const Json& args, bool to_target) {
  auto name = event_name(args);
  if (!name) return std::unexpected(name.error());
  std::optional<std::string> target;
  if (to_target) {
    auto label = string_arg(args, "target");
    if (!label) return std::unexpected(label.error());
    if (label->empty()) return fail("the target label is empty");
    target = std::move(*label);
  }
  if (auto emitted = events.emit(*name, payload_of(args), target); !emitted) {
    return std::unexpected(emitted.error());
  }
  return Json(nullptr);
}

}  // namespace

Result<Json> listen_command(EventRouter& events, const CallContext& context, const Json& args) {
  auto name = event_name(args);
  if (!name) return std::unexpected(name.error());
  auto handler = integer_arg(args, "handler");
  if (!handler) return std::unexpected(handler.error());
  if (*handler < 0) return argument_error("handler", "must be a callback number");
  auto target = optional_string_arg(args, "target");
  if (!target) return std::unexpected(target.error());
  auto id = events.listen(Listener{std::move(*name), context.web_view_label, context.window_label,
                                   std::move(*target), static_cast<std::uint64_t>(*handler)});
  if (!id) return std::unexpected(id.error());
  return Json(*id);
}

Result<Json> unlisten_command(EventRouter& events, const CallContext& context, const Json& args) {
  auto name = event_name(args);
  if (!name) return std::unexpected(name.error());
  auto id = integer_arg(args, "eventId");
  if (!id) return std::unexpected(id.error());
  if (*id < 1 || !events.unlisten(*name, static_cast<ListenerId>(*id), context.web_view_label)) {
    return fail("no listener " + std::to_string(*id) + " for event " + *name);
  }
  return Json(nullptr);
}

void add_event_commands(CommandTable& table, EventRouter& events) {
  const CommandFamily family(table, "event");
  family.add("listen", [&events](const CallContext& c, const Json& a) -> Result<Json> {
    return listen_command(events, c, a);
  });
  family.add("unlisten", [&events](const CallContext& c, const Json& a) -> Result<Json> {
    return unlisten_command(events, c, a);
  });
  family.add("emit", [&events](const CallContext&, const Json& a) -> Result<Json> {
    return emit_command(events, a, false);
  });
  family.add("emit_to", [&events](const CallContext&, const Json& a) -> Result<Json> {
    return emit_command(events, a, true);
  });
}

}  // namespace halvora::shell::commands
