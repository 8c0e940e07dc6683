// The configuration compiled into the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <halvora/config/build_settings.h>
#include <halvora/config/shell_config.h>

namespace halvora::config {
namespace {

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The policy as directive name -> its sources; every directive once, none empty.
std::map<std::string, std::vector<std::string>> directives_of(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> directives;
  for (const std::string& directive : split(policy, "; ")) {
    std::vector<std::string> words = split(directive, " ");
    EXPECT_GE(words.size(), 2u) << "a directive without sources: '" << directive << "'";
    const std::string name = words.front();
    words.erase(words.begin());
    EXPECT_TRUE(directives.emplace(name, words).second) << "twice: " << name;
  }
  return directives;
}

TEST(ContentSecurityPolicy, NamesEveryConfiguredHostInItsDirective) {
  const std::string policy = content_security_policy();
  EXPECT_EQ(build_shell_config().content_security_policy, policy);
  const auto directives = directives_of(policy);

  const std::string origin(APP_ORIGIN);
  EXPECT_NE(origin.back(), '/');  // a source with a trailing slash would be a path
  const std::string supabase = "*." + std::string(SUPABASE_PROJECT_DOMAIN);
  struct Row {
    std::string directive;
    std::string source;
  };
  const Row rows[] = {
      {"default-src", origin},
      {"script-src", origin},
      {"style-src", origin},
      {"font-src", origin},
      {"form-action", origin},
      {"connect-src", origin},
      {"connect-src", "https://" + supabase},
      {"connect-src", "wss://" + supabase},
      {"connect-src", std::string(IPC_SCHEME) + ":"},
      {"connect-src", "http://" + std::string(IPC_HOST)},
      {"connect-src", std::string(CONTENT_SCHEME) + ":"},
      {"frame-src", "https://" + std::string(YOUTUBE_EMBED_HOST)},
      {"frame-src", "https://" + std::string(VIMEO_PLAYER_HOST)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.directive + " " + row.source);
    auto it = directives.find(row.directive);
    ASSERT_NE(it, directives.end());
    EXPECT_NE(std::find(it->second.begin(), it->second.end(), row.source), it->second.end());
  }
  // The Supabase project host is one of the hosts the wildcard admits.
  EXPECT_TRUE(SUPABASE_PROJECT_HOST.ends_with(supabase.substr(1)));
}

TEST(ContentSecurityPolicy, NoPageMayFrameTheApplicationNorEmbedPlugins) {
  const auto directives = directives_of(content_security_policy());
  using Sources = std::vector<std::string>;
  EXPECT_EQ(directives.at("frame-ancestors"), Sources{"'none'"});
  EXPECT_EQ(directives.at("object-src"), Sources{"'none'"});
}

TEST(PluginSettings, HoldExactlyDeepLinkAndShell) {
  const ShellConfig config = build_shell_config();
  const nlohmann::json plugins = nlohmann::json::parse(config.plugins_json);
  ASSERT_TRUE(plugins.is_object());

  std::vector<std::string> members;
  for (const auto& [key, value] : plugins.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"deep-link", "shell"}));

  EXPECT_EQ(plugins["deep-link"], nlohmann::json::parse(R"({"desktop":{"schemes":["halvora"]}})"));
  EXPECT_EQ(plugins["shell"], nlohmann::json::parse(R"({"open":"https://.+"})"));

  // The typed copies agree with the JSON the services read.
  EXPECT_EQ(config.deep_link_schemes, (std::vector<std::string>{"halvora"}));
  EXPECT_EQ(config.shell_open_pattern, plugins["shell"]["open"].get<std::string>());
}

TEST(WindowIcon, IsThirtyTwoSquarePixelsOfRgba) {
  const ShellConfig config = build_shell_config();
  EXPECT_EQ(config.window_icon.width, 32);
  EXPECT_EQ(config.window_icon.height, 32);
  EXPECT_EQ(config.window_icon.rgba.size(), 4096u);
}

TEST(Identity, NamesAndVersionAsPackaged) {
  const ShellConfig config = build_shell_config();
  EXPECT_EQ(config.product_name, "Halvora");
  EXPECT_EQ(config.version, "0.1.9");
  EXPECT_EQ(config.identifier, "app.halvora.desktop");
  // The package's version is the same version as the text.
  const Version& v = config.package.version;
  EXPECT_EQ(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch),
            config.version);
  EXPECT_EQ(config.package.name, "Halvora");
  EXPECT_EQ(config.package.package_name, "halvora-desktop");
  EXPECT_EQ(config.front_end_url.href(), std::string(APP_ORIGIN) + "/");
  EXPECT_TRUE(config.embedded_documents.empty());
  EXPECT_TRUE(config.windows.empty());
  EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
}

TEST(BuildSettings, HostsFollowFromTheOrigin) {
  EXPECT_EQ(std::string("https://") + std::string(APP_HOST), APP_ORIGIN);
  // The site domain is the origin's host without its first label.
  const std::size_t first_dot = APP_HOST.find('.');
  EXPECT_EQ(APP_HOST.substr(first_dot + 1), SITE_DOMAIN);
  EXPECT_GT(first_dot, 0u);
}

TEST(ShellOpenTarget, AcceptsOnlyHttpsAddressesWithSomethingAfterTheSlashes) {
  const TextPattern pattern = build_shell_config().shell_open_matcher;
  struct Row {
    std::string name;
    std::string target;
    bool allowed;
  };
  const Row rows[] = {
      {"one_character", "https://x", true},
      {"full_address", "https://example.com/a?b=c#d", true},
      {"space_after_prefix", "https:// ", true},
      {"prefix_alone", "https://", false},
      {"http", "http://x", false},
      {"upper_case_prefix", "HTTPS://x", false},
      {"mixed_case_prefix", "Https://x", false},
      {"leading_space", " https://x", false},
      {"text_before_prefix", "xhttps://x", false},
      {"mailto", "mailto:a@example.com", false},
      {"tel", "tel:+905551112233", false},
      {"whatsapp", "whatsapp://send?phone=1", false},
      {"empty", "", false},
      {"newline_after_prefix", "https://\nx", false},
      {"newline_inside", "https://x\ny", false},
      {"newline_at_end", "https://x\n", false},
      {"carriage_return_inside", "https://x\ry", false},
      {"carriage_return_at_end", "https://x\r", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(pattern.matches(row.target), row.allowed);
  }
}

TEST(ShellOpenTarget, AnswersAddressesOfAnyLength) {
  // The old matcher recursed once per character and overflowed the stack near 100,000.
  const TextPattern pattern = build_shell_config().shell_open_matcher;
  const std::string long_address = "https://example.com/" + std::string(1'000'000, 'a');
  EXPECT_TRUE(pattern.matches(long_address));
  EXPECT_FALSE(pattern.matches(long_address + "\n"));
}

TEST(TextPattern, SupportedSyntax) {
  struct Row {
    const char* pattern;
    std::string text;
    bool matches;
  };
  const Row rows[] = {
      {"abc", "abc", true},
      {"abc", "abcd", false},
      {"abc", "ab", false},
      {"a.c", "abc", true},
      {"a.c", "a\nc", false},
      {"a.c", "a\rc", false},
      {"a\\.c", "a.c", true},
      {"a\\.c", "abc", false},
      {"ab*c", "ac", true},
      {"ab*c", "abbbc", true},
      {"ab+c", "ac", false},
      {"ab+c", "abbc", true},
      {"ab?c", "ac", true},
      {"ab?c", "abbc", false},
      {".*", "", true},
      {".+", "", false},
      {"a*a*a*a*b", std::string(1000, 'a'), false},
      {"", "", true},
      {"", "x", false},
      {"x\\*", "x*", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " ~ " + row.text.substr(0, 20));
    auto pattern = TextPattern::compile(row.pattern);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->matches(row.text), row.matches);
  }
  for (const char* unsupported : {"(a)", "a|b", "[ab]", "a{2}", "^a", "a$", "*a", "a**", "a\\"}) {
    EXPECT_FALSE(TextPattern::compile(unsupported)) << unsupported;
  }
}

TEST(BuildOnThread, GivesTheSameConfiguration) {
  const ShellConfig on_thread = build_shell_config_on_thread();
  const ShellConfig direct = build_shell_config();
  EXPECT_EQ(on_thread.content_security_policy, direct.content_security_policy);
  EXPECT_EQ(on_thread.plugins_json, direct.plugins_json);
  EXPECT_EQ(on_thread.package.version, direct.package.version);
  EXPECT_EQ(on_thread.window_icon.rgba.data(), direct.window_icon.rgba.data());
}

}  // namespace
}  // namespace halvora::config
