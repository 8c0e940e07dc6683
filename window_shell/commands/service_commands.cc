/*
 * Registers the commands that open addresses, report deep links and close resources. Both opening
 * commands take the same path: address_to_open parses the text, a rule is applied to the parsed
 * address, and only then is the `open` callback run. The rule and the callback get the same
 * href(), so what was checked is what is opened. The opener's rule comes from the scopes of the
 * call, the shell's from one pattern fixed at registration.
 */
#include "commands/service_commands.h"

#include <algorithm>
#include <utility>

#include <halvora/config/shell_config.h>
#include <halvora/url/url.h>

#include "commands/arguments.h"
#include "commands/command_family.h"

namespace halvora::shell::commands {

// Null scopes are skipped, and with no scopes at all nothing is allowed. Denials are gathered
// across all scopes, so an address that one scope allows is still refused when another scope's
// deny_urls matches it.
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

namespace {

// True for characters a URL parser drops, or that end a line, wherever they stand.
bool has_control_character(std::string_view text) {
  // Works on UTF-8 bytes. After C2 only the upper bound is tested, as a continuation byte is at
  // least 80: C2 85 is caught, while C2 A0, a no-break space, passes.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return true;
    // U+0080..U+009F (C2 80..9F) and U+2028, U+2029 (E2 80 A8, E2 80 A9).
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      return true;
    }
    if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string quoted_address(std::string_view address) {
  constexpr std::size_t kShown = 200;
  if (address.size() <= kShown) return std::string(address);
  // The limit counts bytes, so the cut moves back to the start of a character. If one fills bytes
  // 199 to 201, byte 200 is a continuation byte and the cut falls to 199, dropping that character
  // whole.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(address[cut]) & 0xc0) == 0x80) --cut;
  return std::string(address.substr(0, cut)) + "\u2026";
}

Result<url::Url> address_to_open(std::string_view text) {
  // Tested on the raw text, before parsing, because a parser may drop such characters and the
  // parsed address would no longer show them.
  if (has_control_character(text)) {
    return fail("the address holds a control character or a line break: " + quoted_address(text));
  }
  auto parsed = url::parse(text);
  if (!parsed) return fail("not a URL: " + quoted_address(text));
  return std::move(parsed).value();
}

void add_opener_commands(CommandTable& table, OpenAddress open) {
  const CommandFamily family(table, "opener");
  family.add(
      "open_url",
      [open = std::move(open)](const CallContext& context, const Json& args) -> Result<Json> {
        HALVORA_TRY(text, string_arg(args, "url"));
        // An explicit null counts as absent; any other value is refused, not ignored, so a page
        // does not get a different program than it asked for.
        if (args.contains("with") && !args.at("with").is_null()) {
          return fail("opening with a chosen program is not supported");
        }
        HALVORA_TRY(address, address_to_open(text));
        if (!scopes_admit(context.scopes, address.href())) {
          return fail("not allowed to open url " + quoted_address(address.href()));
        }
        HALVORA_TRY_DO(open(address.href()));
        return Json(nullptr);
      });
}

void add_shell_commands(CommandTable& table, OpenAddress open, config::TextPattern open_pattern) {
  const CommandFamily family(table, "shell");
  family.add(
      "open",
      [open = std::move(open), pattern = std::move(open_pattern)](
          const CallContext&, const Json& args) -> Result<Json> {
        HALVORA_TRY(text, string_arg(args, "path"));
        if (args.contains("with") && !args.at("with").is_null()) {
          return fail("opening with a chosen program is not supported");
        }
        HALVORA_TRY(address, address_to_open(text));
        if (!pattern.matches(address.href())) {
          return fail("the shell-open pattern does not admit " + quoted_address(address.href()));
        }
        HALVORA_TRY_DO(open(address.href()));
        return Json(nullptr);
      });
}

void add_deep_link_commands(CommandTable& table, CurrentDeepLinks current_links) {
  const CommandFamily family(table, "deep-link");
  family.add(
      "get_current",
      [current_links = std::move(current_links)](const CallContext&, const Json&) -> Result<Json> {
        HALVORA_TRY(current, current_links());
        // No value becomes null, whereas an empty list becomes an empty array, so a page can tell
        // the two apart.
        if (!current) return Json(nullptr);
        Json list = Json::array();
        for (const url::Url& address : *current) list.push_back(std::string(address.href()));
        return list;
      });
}

// The handler keeps a reference, so the table of resources must outlive the command.
void add_resources_commands(CommandTable& table, ResourceTable& resources) {
  const CommandFamily family(table, "resources");
  family.add("close", [&resources](const CallContext&, const Json& args) -> Result<Json> {
    HALVORA_TRY(id, resource_id_arg(args, "rid"));
    // Closing also takes out the resources that this one holds, so a later close of one of those,
    // or of the same id again, ends in this error.
    if (!resources.close(id)) {
      return fail("no resource with id " + std::to_string(id));
    }
    return Json(nullptr);
  });
}

}  // namespace halvora::shell::commands
