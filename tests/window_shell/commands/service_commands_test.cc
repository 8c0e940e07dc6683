// The plug-in services' commands (opener, shell open, deep links), the resource table, and
// the app service.

#include "commands/service_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <halvora/config/shell_config.h>

#include "command_test_util.h"
#include "commands/app_commands.h"

namespace halvora::shell::commands {
namespace {

using testing::call;
using testing::context;
using testing::outcome;

struct Opened {
  std::vector<std::string> addresses;
  OpenAddress opener() {
    return [this](std::string_view address) -> Result<> {
      addresses.emplace_back(address);
      if (address.find("fail") != std::string_view::npos) return fail("no handler");
      return {};
    };
  }
};

const config::CommandScope kHttpsScope{{"https://*"}, {}};

struct OpenCase {
  const char* name;
  const char* command;
  Json args;
  std::string expected;
  bool opened;
};

class OpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTest, OnlyWhatTheScopeOrPatternAdmitsIsOpened) {
  const OpenCase& c = GetParam();
  Opened opened;
  CommandTable table;
  add_opener_commands(table, opened.opener());
  add_shell_commands(table, opened.opener(), "https://.+");
  CallContext ctx = context();
  ctx.scopes = {&kHttpsScope};
  EXPECT_EQ(outcome(call(table, c.command, c.args, ctx)), c.expected);
  EXPECT_EQ(opened.addresses.size(), c.opened ? 1u : 0u);
  if (c.opened && !opened.addresses.empty()) {
    EXPECT_EQ(opened.addresses[0], c.args.begin().value().get<std::string>());
  }
}

const std::string kNotAllowed = "error: not allowed to open url ";
const std::string kPattern = "error: the shell-open pattern does not admit ";

INSTANTIATE_TEST_SUITE_P(
    Services, OpenTest,
    ::testing::Values(
        OpenCase{
            "OpenHttps", "plugin:opener|open_url", {{"url", "https://x.test/a?b#c"}}, "null", true},
        OpenCase{"OpenMail",
                 "plugin:opener|open_url",
                 {{"url", "mailto:a@b.c"}},
                 kNotAllowed + "mailto:a@b.c",
                 false},
        OpenCase{"OpenHttp",
                 "plugin:opener|open_url",
                 {{"url", "http://x.test/"}},
                 kNotAllowed + "http://x.test/",
                 false},
        OpenCase{"OpenTel",
                 "plugin:opener|open_url",
                 {{"url", "tel:+90"}},
                 kNotAllowed + "tel:+90",
                 false},
        OpenCase{"OpenUpperCase",
                 "plugin:opener|open_url",
                 {{"url", "HTTPS://x.test/"}},
                 kNotAllowed + "HTTPS://x.test/",
                 false},
        OpenCase{"OpenBareScheme",
                 "plugin:opener|open_url",
                 {{"url", "https://"}},
                 "error: not a URL: https://",
                 false},
        OpenCase{"OpenFails",
                 "plugin:opener|open_url",
                 {{"url", "https://fail.test/"}},
                 "error: no handler",
                 true},
        OpenCase{"OpenWith",
                 "plugin:opener|open_url",
                 {{"url", "https://x.test/"}, {"with", "sh"}},
                 "error: opening with a chosen program is not supported",
                 false},
        OpenCase{"OpenNoUrl",
                 "plugin:opener|open_url",
                 {{"path", "https://x.test/"}},
                 "error: missing argument \"url\"",
                 false},
        OpenCase{"ShellHttps", "plugin:shell|open", {{"path", "https://x.test/"}}, "null", true},
        OpenCase{"ShellFile",
                 "plugin:shell|open",
                 {{"path", "file:///etc/passwd"}},
                 kPattern + "file:///etc/passwd",
                 false},
        OpenCase{"ShellHttp",
                 "plugin:shell|open",
                 {{"path", "http://x.test/"}},
                 kPattern + "http://x.test/",
                 false},
        OpenCase{"ShellBarePrefix",
                 "plugin:shell|open",
                 {{"path", "https://"}},
                 kPattern + "https://",
                 false},
        OpenCase{"ShellLineBreak",
                 "plugin:shell|open",
                 {{"path", "https://x\n"}},
                 kPattern + "https://x\n",
                 false},
        OpenCase{"ShellWith",
                 "plugin:shell|open",
                 {{"path", "https://x.test/"}, {"with", "sh"}},
                 "error: opening with a chosen program is not supported",
                 false},
        OpenCase{"ShellNoPath",
                 "plugin:shell|open",
                 {{"url", "https://x.test/"}},
                 "error: missing argument \"path\"",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Services, OpenUrlWithoutAScopeOpensNothing) {
  Opened opened;
  CommandTable table;
  add_opener_commands(table, opened.opener());
  EXPECT_EQ(outcome(call(table, "plugin:opener|open_url", {{"url", "https://x.test/"}})),
            kNotAllowed + "https://x.test/");
  EXPECT_TRUE(opened.addresses.empty());
}

TEST(Services, ScopesAllowAndDeny) {
  const config::CommandScope deny_one{{"https://*"}, {"https://bad.test/*"}};
  const config::CommandScope other{{"mailto:*"}, {}};
  EXPECT_TRUE(scopes_admit({&kHttpsScope}, "https://a.test/"));
  EXPECT_FALSE(scopes_admit({}, "https://a.test/"));
  EXPECT_FALSE(scopes_admit({&deny_one}, "https://bad.test/x"));
  // A deny in any scope wins over an allow in another.
  EXPECT_FALSE(scopes_admit({&kHttpsScope, &deny_one}, "https://bad.test/x"));
  EXPECT_TRUE(scopes_admit({&kHttpsScope, &other}, "mailto:a@b.c"));
}

TEST(Services, DeepLinksCurrent) {
  std::optional<std::vector<url::Url>> current;
  CommandTable table;
  add_deep_link_commands(table,
                         [&]() -> Result<std::optional<std::vector<url::Url>>> { return current; });
  EXPECT_EQ(outcome(call(table, "plugin:deep-link|get_current", Json::object())), "null");
  current = std::vector<url::Url>{url::parse("halvora://projeler/42").value(),
                                  url::parse("halvora:x?y=1").value()};
  EXPECT_EQ(outcome(call(table, "plugin:deep-link|get_current", Json::object())),
            "[\"halvora://projeler/42\",\"halvora:x?y=1\"]");
}

struct Thing final : Resource {};

TEST(Resources, CloseDropsOnceAndIdsAreNotReused) {
  ResourceTable resources;
  const ResourceId first = resources.add(std::make_shared<Thing>());
  const ResourceId second = resources.add(std::make_shared<Thing>());
  EXPECT_NE(first, second);
  CommandTable table;
  add_resources_commands(table, resources);
  EXPECT_EQ(outcome(call(table, "plugin:resources|close", {{"rid", first}})), "null");
  EXPECT_EQ(resources.get<Thing>(first), nullptr);
  EXPECT_NE(resources.get<Thing>(second), nullptr);
  EXPECT_EQ(outcome(call(table, "plugin:resources|close", {{"rid", first}})),
            "error: no resource with id " + std::to_string(first));
  EXPECT_EQ(outcome(call(table, "plugin:resources|close", {{"rid", "1"}})),
            "error: argument \"rid\" must be a whole number");
  EXPECT_EQ(outcome(call(table, "plugin:resources|close", {{"rid", 0}})),
            "error: argument \"rid\" must be a resource id");
  const ResourceId third = resources.add(std::make_shared<Thing>());
  EXPECT_GT(third, second);
}

TEST(App, AnswersWhatTheBuildIs) {
  EventRouter events;
  CommandTable table;
  AppInfo info{"Halvora", "0.1.9", "app.halvora.desktop", std::nullopt, "0.1.9"};
  add_app_commands(table, info, events);
  EXPECT_EQ(outcome(call(table, "plugin:app|name", Json::object())), "\"Halvora\"");
  EXPECT_EQ(outcome(call(table, "plugin:app|version", Json::object())), "\"0.1.9\"");
  EXPECT_EQ(outcome(call(table, "plugin:app|identifier", Json::object())),
            "\"app.halvora.desktop\"");
  EXPECT_EQ(outcome(call(table, "plugin:app|bundle_type", Json::object())), "null");
  EXPECT_EQ(outcome(call(table, "plugin:app|shell_version", Json::object())), "\"0.1.9\"");
  EXPECT_EQ(outcome(call(table, "plugin:app|supports_multiple_windows", Json::object())), "false");

  CommandTable packaged;
  info.bundle_type = "deb";
  add_app_commands(packaged, info, events);
  EXPECT_EQ(outcome(call(packaged, "plugin:app|bundle_type", Json::object())), "\"deb\"");
}

TEST(App, ListenersForApplicationEventsReceiveTheShellsOwnEvents) {
  EventRouter events;
  std::vector<Json> seen;
  events.set_deliver([&](const Delivery& d) { seen.push_back(d.message); });
  CommandTable table;
  add_app_commands(table, AppInfo{}, events);
  const auto id =
      call(table, "plugin:app|register_listener", {{"event", "halvora:deep-link"}, {"handler", 3}});
  ASSERT_TRUE(id);
  events.emitter()("halvora:deep-link", Json::array({"halvora://a"}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["payload"], Json::array({"halvora://a"}));
  EXPECT_EQ(seen[0]["handler"], 3);
  EXPECT_EQ(outcome(call(table, "plugin:app|remove_listener",
                         {{"event", "halvora:deep-link"}, {"eventId", *id}})),
            "null");
  events.emitter()("halvora:deep-link", Json::array());
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace halvora::shell::commands
