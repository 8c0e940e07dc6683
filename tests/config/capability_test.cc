// The capability granted to pages and the check made for every call from a page.
#include <halvora/config/capability.h>

#include <gtest/gtest.h>

#include <halvora/config/shell_config.h>

namespace halvora::config {
namespace {

url::Url address(std::string_view text) {
  auto parsed = url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return *parsed;
}

class CallCheck : public ::testing::Test {
 protected:
  ShellConfig config_ = build_shell_config();
  const Capability& capability_ = config_.capability;
};

TEST_F(CallCheck, GrantsExactly95CommandsEachToTheMainWindowsOwnPages) {
  EXPECT_EQ(capability_.commands.size(), 95u);
  std::map<std::string, int> per_service;
  for (const auto& [command, entries] : capability_.commands) {
    ASSERT_EQ(entries.size(), 1u) << command;
    EXPECT_EQ(entries[0].window_labels, std::vector<std::string>{"main"}) << command;
    EXPECT_TRUE(entries[0].web_view_labels.empty()) << command;
    EXPECT_EQ(entries[0].origin, GrantEntry::Origin::own_pages) << command;
    EXPECT_EQ(entries[0].scope.has_value(), command == "plugin:opener|open_url") << command;
    const auto bar = command.find('|');
    ++per_service[command.substr(0, bar)];
  }
  const std::map<std::string, int> expected = {
      {"plugin:app", 8},   {"plugin:deep-link", 1}, {"plugin:event", 4},   {"plugin:image", 5},
      {"plugin:menu", 22}, {"plugin:opener", 1},    {"plugin:path", 8},    {"plugin:resources", 1},
      {"plugin:shell", 1}, {"plugin:tray", 12},     {"plugin:webview", 4}, {"plugin:window", 28},
  };
  EXPECT_EQ(per_service, expected);
}

TEST_F(CallCheck, DecidesByCommandWindowAndPage) {
  struct Row {
    const char* command;
    const char* window;
    const char* page;
    bool allowed;
  };
  const Row rows[] = {
      {"plugin:app|version", "main", "https://app.halvora.com/", true},
      {"plugin:app|version", "main", "https://app.halvora.com/projeler/3?x=1#y", true},
      {"plugin:app|version", "main", "https://app.halvora.com:443/a", true},
      {"plugin:app|version", "main", "halvora-app://localhost/index.html", true},
      // Another port, plain http, the product's other hosts, local documents: remote.
      {"plugin:app|version", "main", "https://app.halvora.com:8443/", false},
      {"plugin:app|version", "main", "http://app.halvora.com/", false},
      {"plugin:app|version", "main", "https://halvora.com/", false},
      {"plugin:app|version", "main", "https://www.youtube-nocookie.com/embed/x", false},
      {"plugin:app|version", "main", "data:text/html,x", false},
      {"plugin:app|version", "main", "about:blank", false},
      // Another window.
      {"plugin:app|version", "other", "https://app.halvora.com/", false},
      {"plugin:app|version", "mainx", "https://app.halvora.com/", false},
      // Not granted at all.
      {"plugin:opener|reveal_item_in_dir", "main", "https://app.halvora.com/", false},
      {"plugin:window|set_title", "main", "https://app.halvora.com/", false},
      {"plugin:webview|print", "main", "https://app.halvora.com/", false},
      {"plugin:shell|execute", "main", "https://app.halvora.com/", false},
      {"plugin:deep-link|register", "main", "https://app.halvora.com/", false},
      {"plugin:app|version ", "main", "https://app.halvora.com/", false},
      {"", "main", "https://app.halvora.com/", false},
      // The granted ones of the plug-in services.
      {"plugin:shell|open", "main", "https://app.halvora.com/", true},
      {"plugin:opener|open_url", "main", "https://app.halvora.com/", true},
      {"plugin:deep-link|get_current", "main", "https://app.halvora.com/", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.command) + " from " + row.window + " at " + row.page);
    const CallVerdict verdict =
        check_call(capability_, config_, row.command, row.window, row.window, address(row.page));
    EXPECT_EQ(verdict.allowed, row.allowed);
  }
}

TEST_F(CallCheck, TheOpenerReceivesItsHttpsOnlyScope) {
  const CallVerdict verdict = check_call(capability_, config_, "plugin:opener|open_url", "main",
                                         "main", address("https://app.halvora.com/"));
  ASSERT_TRUE(verdict.allowed);
  ASSERT_EQ(verdict.scopes.size(), 1u);
  const CommandScope& scope = *verdict.scopes[0];
  EXPECT_TRUE(scope_admits(scope, "https://example.com/a"));
  EXPECT_TRUE(scope_admits(scope, "https://"));
  EXPECT_FALSE(scope_admits(scope, "mailto:a@b.c"));
  EXPECT_FALSE(scope_admits(scope, "http://example.com/"));
  EXPECT_FALSE(scope_admits(scope, "HTTPS://example.com/"));
  EXPECT_FALSE(scope_admits(scope, "tel:+90"));

  const CallVerdict other = check_call(capability_, config_, "plugin:app|name", "main", "main",
                                       address("https://app.halvora.com/"));
  EXPECT_TRUE(other.allowed);
  EXPECT_TRUE(other.scopes.empty());
}

TEST(Patterns, GlobMatching) {
  struct Row {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Row rows[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "anything", true},
      {"https://*", "https://x", true},
      {"https://*", "http://x", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"**", "x", true},
      {"*a", "bbba", true},
      {"*a", "bbbab", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " ~ " + row.text);
    EXPECT_EQ(matches_pattern(row.pattern, row.text), row.matches);
  }
}

}  // namespace
}  // namespace halvora::config
