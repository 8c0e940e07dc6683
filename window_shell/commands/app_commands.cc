/*
 * Collects the application's name, version, identifier and packaging into one AppInfo and
 * registers the commands that read it back to a page. These commands share a single immutable
 * AppInfo, so answering one only copies a field into JSON. Adding and removing listeners goes
 * straight to the EventRouter through the event service's own functions.
 */
#include "commands/app_commands.h"

#include <utility>

#include <halvora/config/bundle_type.h>

#include "commands/arguments.h"
#include "commands/command_family.h"
#include "commands/event_commands.h"

namespace halvora::shell::commands {

AppInfo build_app_info(AppIdentity identity) {
  AppInfo info;
  info.name = identity.name;
  info.version = identity.version;
  info.identifier = identity.identifier;
  const std::string_view bundle = config::bundle_type();  // empty for a plain build
  if (!bundle.empty()) info.bundle_type = std::string(bundle);
  info.shell_version = HALVORA_WINDOW_SHELL_VERSION;
  return info;
}

void add_app_commands(CommandTable& table, AppInfo info, EventRouter& events) {
  auto shared = std::make_shared<const AppInfo>(std::move(info));
  const CommandFamily family(table, "app");
  // The inner lambda stays in the table after this function returns, so it holds `shared` by
  // value; `family` can be captured by reference because `answer` itself runs only within this
  // call.
  auto answer = [&family, shared](std::string_view name, auto field) {
    family.add(name, [shared, field](const CallContext&, const Json&) -> Result<Json> {
      return field(*shared);
    });
  };
  answer("name", [](const AppInfo& i) { return Json(i.name); });
  answer("version", [](const AppInfo& i) { return Json(i.version); });
  answer("identifier", [](const AppInfo& i) { return Json(i.identifier); });
  answer("bundle_type",
         [](const AppInfo& i) { return i.bundle_type ? Json(*i.bundle_type) : Json(nullptr); });
  answer("shell_version", [](const AppInfo& i) { return Json(i.shell_version); });
  answer("supports_multiple_windows", [](const AppInfo&) { return Json(false); });
  // Application events travel like any other event; these two are the app service's names
  // for listening and for stopping.
  static constexpr CommandRow<EventRouter> LISTENING[] = {
      {"register_listener", listen_command},
      {"remove_listener", unlisten_command},
  };
  // The rows keep a plain pointer, so `events` must outlive `table`.
  family.add_rows<EventRouter>(&events, LISTENING);
}

}  // namespace halvora::shell::commands
