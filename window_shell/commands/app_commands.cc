#include "commands/app_commands.h"

#include <utility>

#include <halvora/config/bundle_type.h>

#include "commands/arguments.h"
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
  auto answer = [&table, shared](std::string name, auto field) {
    table.add("plugin:app|" + name, [shared, field](const CallContext&, const Json&, Reply reply) {
      reply(field(*shared));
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
  table.add("plugin:app|register_listener",
            [&events](const CallContext& context, const Json& args, Reply reply) {
              reply(listen_command(events, context, args));
            });
  table.add("plugin:app|remove_listener",
            [&events](const CallContext& context, const Json& args, Reply reply) {
              reply(unlisten_command(events, context, args));
            });
}

}  // namespace halvora::shell::commands
