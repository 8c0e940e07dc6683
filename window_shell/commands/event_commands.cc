/*
 * Connects the event service's page commands to the EventRouter: arguments are read and checked
 * here, while the listener table and the routing belong to the router. A listener is stored under
 * the window and web view labels of the calling context, and the id handed back is what the page
 * later passes to unlisten. Both emit commands share one function and differ only in whether a
 * target label is demanded.
 */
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
  // Checked here although the router knows the rule too: its emit delivers nothing for a bad name
  // and reports no error, so the page would not learn of the mistake.
  if (!EventRouter::valid_event_name(*name)) {
    return fail("invalid event name: use 1 to 256 letters, digits, '-', '/', ':' or '_'");
  }
  return name;
}

Json payload_of(const Json& args) {
  auto it = args.find("payload");
  // A missing payload is sent as JSON null, the same as an explicit null.
  return it == args.end() ? Json(nullptr) : *it;
}

Result<Json> emit_command(EventRouter& events, const Json& args, bool to_target) {
  HALVORA_TRY(name, event_name(args));
  std::optional<std::string> target;
  if (to_target) {
    HALVORA_TRY(label, string_arg(args, "target"));
    if (label.empty()) return fail("the target label is empty");
    target = std::move(label);
  }
  HALVORA_TRY_DO(events.emit(name, payload_of(args), target));
  return Json(nullptr);
}

}  // namespace

Result<Json> listen_command(EventRouter& events, const CallContext& context, const Json& args) {
  HALVORA_TRY(name, event_name(args));
  HALVORA_TRY(handler, integer_arg(args, "handler"));
  // Refused before the cast to an unsigned type below, where -1 would become 2^64 - 1.
  if (handler < 0) return argument_error("handler", "must be a callback number");
  HALVORA_TRY(target, optional_string_arg(args, "target"));
  HALVORA_TRY(id,
              events.listen(Listener{std::move(name), context.web_view_label, context.window_label,
                                     std::move(target), static_cast<std::uint64_t>(handler)}));
  return Json(id);
}

Result<Json> unlisten_command(EventRouter& events, const CallContext& context, const Json& args) {
  HALVORA_TRY(name, event_name(args));
  HALVORA_TRY(id, integer_arg(args, "eventId"));
  // The web view label comes from the call's context, not its arguments, so a page can remove only
  // listeners of its own web view. Another view's id gets the same error as an unknown one.
  if (id < 1 || !events.unlisten(name, static_cast<ListenerId>(id), context.web_view_label)) {
    return fail("no listener " + std::to_string(id) + " for event " + name);
  }
  return Json(nullptr);
}

namespace {

Result<Json> emit(EventRouter& events, const CallContext&, const Json& args) {
  return emit_command(events, args, false);
}

Result<Json> emit_to(EventRouter& events, const CallContext&, const Json& args) {
  return emit_command(events, args, true);
}

constexpr CommandRow<EventRouter> EVENT_COMMANDS[] = {
    {"listen", listen_command},
    {"unlisten", unlisten_command},
    {"emit", emit},
    {"emit_to", emit_to},
};

}  // namespace

void add_event_commands(CommandTable& table, EventRouter& events) {
  CommandFamily(table, "event").add_rows<EventRouter>(&events, EVENT_COMMANDS);
}

}  // namespace halvora::shell::commands
