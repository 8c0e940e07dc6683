#pragma once
// "plugin:event|...": emit, emit_to, listen, unlisten.
//
//   listen   {"event": name, "handler": n, "target"?: label}  -> listener id
//   unlisten {"event": name, "eventId": id}                   -> null
//   emit     {"event": name, "payload"?: value}               -> null
//   emit_to  {"target": label, "event": name, "payload"?: value} -> null

#include <halvora/window_shell/commands.h>

#include "commands/event_router.h"

namespace halvora::shell::commands {

void add_event_commands(CommandTable& table, EventRouter& events);

// The listen and unlisten commands' work (shared with the app service's listeners).
Result<Json> listen_command(EventRouter& events, const CallContext& context, const Json& args);
Result<Json> unlisten_command(EventRouter& events, const CallContext& context, const Json& args);

}  // namespace halvora::shell::commands
