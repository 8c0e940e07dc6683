/*
 * Builds the table of native commands that pages may call and decides, call by call, whether one
 * is granted. main_capability fills the table through grant; check_call looks a command up by its
 * exact identifier, then tests its entries against the page's origin and the window or web view
 * label. A command that is not in the table is refused. A granted call can also carry scopes, and
 * scope_admits tests an address against one of them. Labels, remote page addresses and scope
 * addresses all go through the same glob, matches_pattern.
 */
#include <halvora/config/capability.h>

#include <algorithm>
#include <initializer_list>

#include <halvora/config/application_page.h>
#include <halvora/config/shell_config.h>

namespace halvora::config {
namespace {

// Files one entry per command under the key check_call looks up: service "shell" with command
// "open" becomes "plugin:shell|open". Entries are appended, so a second grant of the same command
// adds to the first and does not replace it. The web view list stays empty and matches nothing,
// which leaves the window label "main" as the only way in.
void grant(Capability& capability, std::string_view service,
           std::initializer_list<std::string_view> commands, std::optional<int> scope = {}) {
  for (std::string_view command : commands) {
    std::string id = "plugin:";
    id.append(service).append("|").append(command);
    capability.commands[id].push_back(
        GrantEntry{{"main"}, {}, GrantEntry::Origin::own_pages, {}, scope});
  }
}

// False for an empty list: an entry or scope without patterns matches nothing.
bool any_matches(const std::vector<std::string>& patterns, std::string_view text) {
  return std::ranges::any_of(patterns,
                             [text](const std::string& p) { return matches_pattern(p, text); });
}

}  // namespace

Capability main_capability() {
  Capability c;
  c.identifier = "main-capability";
  c.description = "Uygulama sayfalarinin ana pencerede cagirabilecegi yerel komutlar";
  // The core services' default sets.
  grant(c, "app",
        {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
         "supports_multiple_windows", "version", "shell_version"});
  grant(c, "event", {"emit", "emit_to", "listen", "unlisten"});
  grant(c, "image", {"from_bytes", "from_path", "new", "rgba", "size"});
  grant(c, "menu",
        {"append",
         "create_default",
         "get",
         "insert",
         "is_checked",
         "is_enabled",
         "items",
         "new",
         "popup",
         "prepend",
         "remove",
         "remove_at",
         "set_accelerator",
         "set_as_app_menu",
         "set_as_help_menu_for_nsapp",
         "set_as_window_menu",
         "set_as_windows_menu_for_nsapp",
         "set_checked",
         "set_enabled",
         "set_icon",
         "set_text",
         "text"});
  grant(c, "path",
        {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
         "resolve_directory"});
  grant(c, "resources", {"close"});
  grant(c, "tray",
        {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
         "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
         "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
  grant(c, "webview",
        {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  grant(c, "window",
        {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
         "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
         "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
         "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
         "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
         "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
         "scale_factor",       "scene_identifier",   "theme",           "title"});
  // The plug-in services: the deep-link and shell-open defaults, and of the external
  // opener only opening https addresses (not revealing files, not mail or plain http).
  grant(c, "deep-link", {"get_current"});
  grant(c, "shell", {"open"});
  // The 1 is the key of the scope stored on the next line. The two numbers must stay equal, or the
  // verdict for open_url would carry no scope.
  grant(c, "opener", {"open_url"}, 1);
  c.scopes[1] = CommandScope{{"https://*"}, {}};
  return c;
}

bool matches_pattern(std::string_view pattern, std::string_view text) {
  // Iterative glob with one backtrack point: linear in practice, no recursion.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star first matches nothing; resume marks where the text it may swallow begins. Only
      // the latest star is kept, since it can absorb whatever an earlier one could have taken
      // instead.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p, ++t;
    } else if (star != std::string_view::npos) {
      // Lets the star take one more character and retries what follows it. With "a*bc" on "abbc",
      // the 'c' fails at index 2, so t returns to 2 and "bc" matches there.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so only trailing stars may be left over: "a*" matches "a", but "ab" does
  // not.
  return p == pattern.size();
}

// A deny match outweighs any allow match, and an empty allow list admits nothing.
bool scope_admits(const CommandScope& scope, std::string_view address) {
  return any_matches(scope.allow_urls, address) && !any_matches(scope.deny_urls, address);
}

bool is_own_page(const ShellConfig& config, const url::Url& page) {
  if (page.scheme() == CONTENT_SCHEME) return true;  // the shell's content address and scheme
  return has_origin_of(page, config.front_end_url);
}

// The scopes in the verdict point into `capability`, which must outlive the verdict and keep its
// scopes in place.
CallVerdict check_call(const Capability& capability, const ShellConfig& config,
                       std::string_view command, std::string_view window_label,
                       std::string_view web_view_label, const url::Url& page) {
  CallVerdict verdict;
  const auto found = capability.commands.find(command);
  if (found == capability.commands.end()) return verdict;
  const bool own = is_own_page(config, page);
  for (const GrantEntry& entry : found->second) {
    // A page of the shell's own never gains from a remote entry, even when its address matches one
    // of that entry's patterns.
    const bool origin_fits = entry.origin == GrantEntry::Origin::own_pages
                                 ? own
                                 : !own && any_matches(entry.remote_url_patterns, page.href());
    if (!origin_fits) continue;
    // Either label is enough; the entry is passed over only when both fail.
    if (!any_matches(entry.window_labels, window_label) &&
        !any_matches(entry.web_view_labels, web_view_label)) {
      continue;
    }
    // The loop goes on after the first fit, because later entries may add scopes of their own.
    verdict.allowed = true;
    if (entry.scope) {
      if (auto scope = capability.scopes.find(*entry.scope); scope != capability.scopes.end()) {
        verdict.scopes.push_back(&scope->second);
      }
    }
  }
  return verdict;
}

}  // namespace halvora::config
