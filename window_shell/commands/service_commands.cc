#include "commands/service_commands.h"

#include <algorithm>
#include <utility>

#include <halvora/config/shell_config.h>
#include <halvora/url/url.h>

#include "commands/arguments.h"

namespace halvora::shell::commands {

bool scopes_admit(const std::vector<const config::CommandScope*>& scopes,
                  std::string_view address) {
  const bool allowed = std::ranges::any_of(scopes, [&](const config::CommandScope* scope) {
    return scope != nullptr && config::scope_admits(*scope, address);
  });
  const bool denied = std::ranges::any_of(scopes, [&](const config::CommandScope* scope) {
    return scope != nullptr && std::ranges::any_of(scope->deny_urls, [&](const std::string& p) {
             return config::matches_pattern(p, address);
           });
  });
  return allowed && !denied;
}

void add_opener_commands(CommandTable& table, OpenAddress open) {
  table.add("plugin:opener|open_url",
            [open = std::move(open)](const CallContext& context, const Json& args, Reply reply) {
              auto address = string_arg(args, "url");
              if (!address) return reply(std::unexpected(address.error()));
              if (args.contains("with") && !args.at("with").is_null()) {
                return reply(fail("opening with a chosen program is not supported"));
              }
              if (!scopes_admit(context.scopes, *address)) {
                return reply(fail("not allowed to open url " + *address));
              }
              if (!url::parse(*address)) return reply(fail("not a URL: " + *address));
              auto opened = open(*address);
              if (!opened) return reply(std::unexpected(opened.error()));
              reply(Json(nullptr));
            });
}

void add_shell_commands(CommandTable& table, OpenAddress open, std::string open_pattern) {
  table.add("plugin:shell|open", [open = std::move(open), pattern = std::move(open_pattern)](
                                     const CallContext&, const Json& args, Reply reply) {
    auto target = string_arg(args, "path");
    if (!target) return reply(std::unexpected(target.error()));
    if (args.contains("with") && !args.at("with").is_null()) {
      return reply(fail("opening with a chosen program is not supported"));
    }
    if (!config::shell_open_target_allowed(pattern, *target)) {
      return reply(fail("the shell-open pattern does not admit " + *target));
    }
    auto opened = open(*target);
    if (!opened) return reply(std::unexpected(opened.error()));
    reply(Json(nullptr));
  });
}

void add_deep_link_commands(CommandTable& table, CurrentDeepLinks current_links) {
  table.add("plugin:deep-link|get_current", [current_links = std::move(current_links)](
                                                const CallContext&, const Json&, Reply reply) {
    auto current = current_links();
    if (!current) return reply(std::unexpected(current.error()));
    if (!*current) return reply(Json(nullptr));
    Json list = Json::array();
    for (const url::Url& address : **current) list.push_back(std::string(address.href()));
    reply(std::move(list));
  });
}

void add_resources_commands(CommandTable& table, ResourceTable& resources) {
  table.add("plugin:resources|close",
            [&resources](const CallContext&, const Json& args, Reply reply) {
              auto id = resource_id_arg(args, "rid");
              if (!id) return reply(std::unexpected(id.error()));
              if (!resources.close(*id)) {
                return reply(fail("no resource with id " + std::to_string(*id)));
              }
              reply(Json(nullptr));
            });
}

}  // namespace halvora::shell::commands
