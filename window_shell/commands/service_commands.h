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
#include <halvora/config/text_pattern.h>
#include <halvora/url/url.h>
#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

// True when the call's scopes admit `address`: one scope allows it and none denies it.
// No scope at all admits nothing.
bool scopes_admit(const std::vector<const config::CommandScope*>& scopes, std::string_view address);

// The address a page asked to open, as the system will receive it: `text` parsed with the
// URL library. Refused: text with a control character (C0, DEL, C1) or a line or paragraph
// separator, which the parser would drop or encode silently so that what was checked
// would not be what the page wrote, and text that is not an absolute URL. The scope
// checks and the system handler see only the parsed address's serialisation.
Result<url::Url> address_to_open(std::string_view text);

// An address shortened for an error text: at most 200 characters, then "…".
std::string quoted_address(std::string_view address);

// Hands an address to the system's default handler for its scheme.
using OpenAddress = std::function<Result<>(std::string_view address)>;
// The latest delivery of deep links, or nullopt when nothing was delivered yet.
using CurrentDeepLinks = std::function<Result<std::optional<std::vector<url::Url>>>()>;

void add_opener_commands(CommandTable& table, OpenAddress open);
void add_shell_commands(CommandTable& table, OpenAddress open, config::TextPattern open_pattern);
void add_deep_link_commands(CommandTable& table, CurrentDeepLinks current);
void add_resources_commands(CommandTable& table, ResourceTable& resources);

}  // namespace halvora::shell::commands
