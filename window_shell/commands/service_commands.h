#pragma once
// The commands of the three plug-in services and of the resource table:
//
//   plugin:opener|open_url       {"url": address}  held to the call's command scopes
//   plugin:shell|open            {"path": address} held to the shell-open pattern
//   plugin:deep-link|get_current {}                -> [address, ...] or null
//   plugin:resources|close       {"rid": id}       -> null; unknown id: an error

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/config/capability.h>
#include <halvora/url/url.h>
#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

// True when the call's scopes admit `address`: one scope allows it and none denies it.
// No scope at all admits nothing.
bool scopes_admit(const std::vector<const config::CommandScope*>& scopes, std::string_view address);

// Hands an address to the system's default handler for its scheme.
using OpenAddress = std::function<Result<>(std::string_view address)>;
// The latest delivery of deep links, or nullopt when nothing was delivered yet.
using CurrentDeepLinks = std::function<Result<std::optional<std::vector<url::Url>>>()>;

void add_opener_commands(CommandTable& table, OpenAddress open);
void add_shell_commands(CommandTable& table, OpenAddress open, std::string open_pattern);
void add_deep_link_commands(CommandTable& table, CurrentDeepLinks current);
void add_resources_commands(CommandTable& table, ResourceTable& resources);

}  // namespace halvora::shell::commands
