#pragma once
// The one capability granted to pages: which native commands of the services pages may
// call, from which window, from which pages. Built with the configuration, never changed.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/url/url.h>

namespace halvora::config {

struct ShellConfig;

// What a command receives with a granted call: addresses it may and may not act on.
struct CommandScope {
  std::vector<std::string> allow_urls;  // patterns such as "https://*"
  std::vector<std::string> deny_urls;
};

struct GrantEntry {
  enum class Origin { own_pages, remote_pages };
  std::vector<std::string> window_labels;    // patterns; '*' matches any run of characters
  std::vector<std::string> web_view_labels;  // patterns, in addition
  Origin origin = Origin::own_pages;
  std::vector<std::string> remote_url_patterns;  // remote_pages only
  std::optional<int> scope;                      // number of a CommandScope
};

struct Capability {
  std::string identifier;
  std::string description;
  // Command identifier ("plugin:<service>|<command>") -> grant entries.
  std::map<std::string, std::vector<GrantEntry>, std::less<>> commands;
  std::map<int, CommandScope> scopes;
};

// The capability granted to the main window's pages of the application origin.
Capability main_capability();

struct CallVerdict {
  bool allowed = false;
  std::vector<const CommandScope*> scopes;  // of the remaining entries, when allowed
};

// The check made for every call that arrives from a page: the command, the labels of
// the window and web view the page belongs to, and the page's address.
CallVerdict check_call(const Capability& capability, const ShellConfig& config,
                       std::string_view command, std::string_view window_label,
                       std::string_view web_view_label, const url::Url& page);

// True for a page of the shell's own: its content address, the front end's scheme, host
// and port, or a scheme the shell serves itself.
bool is_own_page(const ShellConfig& config, const url::Url& page);

// Glob match: '*' matches any run of characters (also none); everything else literally.
bool matches_pattern(std::string_view pattern, std::string_view text);

// True when a scope admits `address`: one allow pattern matches and no deny pattern does.
bool scope_admits(const CommandScope& scope, std::string_view address);

}  // namespace halvora::config
