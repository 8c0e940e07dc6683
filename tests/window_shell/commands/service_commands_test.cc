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

// Stands in for the system's handler and keeps what it was handed. The callback from opener()
// captures this, so the object must stay in place and outlive the calls made through a table built
// with it. Each test declares it before its table, which has the table destroyed first.
struct Opened {
  std::vector<std::string> addresses;
  OpenAddress opener() {
    return [this](std::string_view address) -> Result<> {
      // Recorded before the failure check, so an open that fails still shows in addresses. The
      // OpenFails case depends on this: it expects both the error and the handed address.
      addresses.emplace_back(address);
      if (address.find("fail") != std::string_view::npos) return fail("no handler");
      return {};
    };
  }
};

// The first list allows and the second denies; here nothing is denied. It has static storage
// because CallContext::scopes holds pointers, so the scope has to live as long as the context that
// points to it.
const config::CommandScope kHttpsScope{{"https://*"}, {}};

// One call and its two visible results: the text that outcome() makes of the answer, and the
// address that reached the handler. A success is the answer's JSON, "null" for an open, and a
// refusal is "error: " followed by the message.
struct OpenCase {
  const char* name;
  const char* command;
  Json args;
  std::string expected;
  std::string handed;  // what the system's handler receives; empty: nothing
};

// Runs the same body for the opener and the shell commands, so the rows of both families sit in
// one list and are judged alike.
class OpenTest : public ::testing::TestWithParam<OpenCase> {};

// Both families go into one table and share one recorder. The scope is set for the shell rows too,
// but their refusals name the pattern, while those of open_url name the scope's verdict. A row
// therefore shows which of the two rules decided.
TEST_P(OpenTest, OnlyWhatTheScopeOrPatternAdmitsIsOpenedAsParsed) {
  const OpenCase& c = GetParam();
  Opened opened;
  CommandTable table;
  add_opener_commands(table, opened.opener());
  add_shell_commands(table, opened.opener(), *config::TextPattern::compile("https://.+"));
  CallContext ctx = context();
  ctx.scopes = {&kHttpsScope};
  // This has to come before the check of the addresses, since the call is what fills them.
  EXPECT_EQ(outcome(call(table, c.command, c.args, ctx)), c.expected);
  // Comparing the whole list catches more than a wrong address: a second open, or an open that
  // took place although the call answered with an error, fails here as well.
  EXPECT_EQ(opened.addresses,
            c.handed.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.handed});
}

// These are std::string and not literals so that rows can append the refused address with +. The
// address follows the prefix as the page sent it, control characters included.
const std::string kNotAllowed = "error: not allowed to open url ";
const std::string kPattern = "error: the shell-open pattern does not admit ";
const std::string kControl = "error: the address holds a control character or a line break: ";

INSTANTIATE_TEST_SUITE_P(
    Services, OpenTest,
    ::testing::Values(
        OpenCase{"OpenHttps",
                 "plugin:opener|open_url",
                 {{"url", "https://x.test/a?b#c"}},
                 "null",
                 "https://x.test/a?b#c"},
        // The handler receives the parsed address's serialisation, not the page's text.
        OpenCase{"OpenSerialised",
                 "plugin:opener|open_url",
                 {{"url", " HTTPS://X.test:443/a b/../c d "}},
                 "null",
                 "https://x.test/c%20d"},
        OpenCase{"OpenMail",
                 "plugin:opener|open_url",
                 {{"url", "mailto:a@b.c"}},
                 kNotAllowed + "mailto:a@b.c",
                 ""},
        OpenCase{"OpenHttp",
                 "plugin:opener|open_url",
                 {{"url", "http://x.test/"}},
                 kNotAllowed + "http://x.test/",
                 ""},
        OpenCase{
            "OpenTel", "plugin:opener|open_url", {{"url", "tel:+90"}}, kNotAllowed + "tel:+90", ""},
        OpenCase{"OpenBareScheme",
                 "plugin:opener|open_url",
                 {{"url", "https://"}},
                 "error: not a URL: https://",
                 ""},
        OpenCase{
            "OpenNotAUrl", "plugin:opener|open_url", {{"url", "x"}}, "error: not a URL: x", ""},
        // Characters the parser would drop or the handler would read as a break.
        OpenCase{"OpenLineBreak",
                 "plugin:opener|open_url",
                 {{"url", "https://x.test/a\nb"}},
                 kControl + "https://x.test/a\nb",
                 ""},
        OpenCase{"OpenCarriageReturn",
                 "plugin:opener|open_url",
                 {{"url", "https://x.test/\r"}},
                 kControl + "https://x.test/\r",
                 ""},
        OpenCase{"OpenTab",
                 "plugin:opener|open_url",
                 {{"url", "https://x.\ttest/"}},
                 kControl + "https://x.\ttest/",
                 ""},
        OpenCase{"OpenNul",
                 "plugin:opener|open_url",
                 {{"url", std::string("https://x.test/\0", 16)}},
                 kControl + std::string("https://x.test/\0", 16),
                 ""},
        OpenCase{"OpenDelete",
                 "plugin:opener|open_url",
                 {{"url", "https://x.test/\x7f"}},
                 kControl + "https://x.test/\x7f",
                 ""},
        OpenCase{"OpenNextLine",
                 "plugin:opener|open_url",
                 {{"url", "https://x.test/\xc2\x85"}},
                 kControl + "https://x.test/\xc2\x85",
                 ""},
        OpenCase{"OpenLineSeparator",
                 "plugin:opener|open_url",
                 {{"url", "https://x.test/\xe2\x80\xa8"}},
                 kControl + "https://x.test/\xe2\x80\xa8",
                 ""},
        OpenCase{"OpenParagraphSeparator",
                 "plugin:opener|open_url",
                 {{"url", "https://x.test/\xe2\x80\xa9"}},
                 kControl + "https://x.test/\xe2\x80\xa9",
                 ""},
        OpenCase{"OpenFails",
                 "plugin:opener|open_url",
                 {{"url", "https://fail.test/"}},
                 "error: no handler",
                 "https://fail.test/"},
        OpenCase{"OpenWith",
                 "plugin:opener|open_url",
                 {{"url", "https://x.test/"}, {"with", "sh"}},
                 "error: opening with a chosen program is not supported",
                 ""},
        OpenCase{"OpenNoUrl",
                 "plugin:opener|open_url",
                 {{"path", "https://x.test/"}},
                 "error: missing argument \"url\"",
                 ""},
        OpenCase{"ShellHttps",
                 "plugin:shell|open",
                 {{"path", "https://x.test/"}},
                 "null",
                 "https://x.test/"},
        OpenCase{"ShellSerialised",
                 "plugin:shell|open",
                 {{"path", "https://\xc3\xb6rnek.test/a b"}},
                 "null",
                 "https://xn--rnek-4qa.test/a%20b"},
        OpenCase{"ShellFile",
                 "plugin:shell|open",
                 {{"path", "file:///etc/passwd"}},
                 kPattern + "file:///etc/passwd",
                 ""},
        OpenCase{"ShellHttp",
                 "plugin:shell|open",
                 {{"path", "http://x.test/"}},
                 kPattern + "http://x.test/",
                 ""},
        OpenCase{"ShellBarePrefix",
                 "plugin:shell|open",
                 {{"path", "https://"}},
                 "error: not a URL: https://",
                 ""},
        OpenCase{"ShellLineBreak",
                 "plugin:shell|open",
                 {{"path", "https://x\n"}},
                 kControl + "https://x\n",
                 ""},
        OpenCase{"ShellWith",
                 "plugin:shell|open",
                 {{"path", "https://x.test/"}, {"with", "sh"}},
                 "error: opening with a chosen program is not supported",
                 ""},
        OpenCase{"ShellNoPath",
                 "plugin:shell|open",
                 {{"url", "https://x.test/"}},
                 "error: missing argument \"path\"",
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Two promises about length: an admitted address is passed on whole, however long, and a refusal
// does not echo the whole of it back to the page.
TEST(Services, AddressesOfAnyLengthAreAnsweredAndErrorsStayShort) {
  Opened opened;
  CommandTable table;
  add_opener_commands(table, opened.opener());
  add_shell_commands(table, opened.opener(), *config::TextPattern::compile("https://.+"));
  CallContext ctx = context();
  ctx.scopes = {&kHttpsScope};
  // 1,000,015 characters, already in the form the parser writes, so the handler must receive
  // exactly this text.
  const std::string long_address = "https://x.test/" + std::string(1'000'000, 'a');
  EXPECT_EQ(outcome(call(table, "plugin:shell|open", {{"path", long_address}}, ctx)), "null");
  EXPECT_EQ(outcome(call(table, "plugin:opener|open_url", {{"url", long_address}}, ctx)), "null");
  // One entry from each command, in call order. A shortened address or a missed open would make
  // the lists differ.
  EXPECT_EQ(opened.addresses, (std::vector<std::string>{long_address, long_address}));
  const std::string refused =
      outcome(call(table, "plugin:shell|open", {{"path", "http://x.test/" + long_address}}, ctx));
  // The start of the address stays readable in the message, so a developer can still tell which
  // call was refused.
  EXPECT_TRUE(refused.starts_with(kPattern + "http://x.test/https://x.test/aaa")) << refused;
  // The bound covers prefix and quoted address together, so the address must have been cut for the
  // message to fit.
  EXPECT_LT(refused.size(), 300u);
}

// The context here is the default one with no scope added. The address is one that kHttpsScope
// would admit, so the missing scope alone causes the refusal: no scope means nothing is allowed,
// not that everything is.
TEST(Services, OpenUrlWithoutAScopeOpensNothing) {
  Opened opened;
  CommandTable table;
  add_opener_commands(table, opened.opener());
  EXPECT_EQ(outcome(call(table, "plugin:opener|open_url", {{"url", "https://x.test/"}})),
            kNotAllowed + "https://x.test/");
  // The error text alone would not prove that the handler was left alone, so the recorder is
  // checked as well.
  EXPECT_TRUE(opened.addresses.empty());
}

// Calls the rule behind open_url directly. An address needs an allow from at least one scope and
// must match no deny in the whole set.
TEST(Services, ScopesAllowAndDeny) {
  const config::CommandScope deny_one{{"https://*"}, {"https://bad.test/*"}};
  const config::CommandScope other{{"mailto:*"}, {}};
  EXPECT_TRUE(scopes_admit({&kHttpsScope}, "https://a.test/"));
  // With an empty set there is no allow to find, so the answer is no.
  EXPECT_FALSE(scopes_admit({}, "https://a.test/"));
  EXPECT_FALSE(scopes_admit({&deny_one}, "https://bad.test/x"));
  // A deny in any scope wins over an allow in another.
  EXPECT_FALSE(scopes_admit({&kHttpsScope, &deny_one}, "https://bad.test/x"));
  // One allowing scope is enough: the https scope does not match a mailto address, yet that does
  // not count against it.
  EXPECT_TRUE(scopes_admit({&kHttpsScope, &other}, "mailto:a@b.c"));
}

// The source passed to the table captures current by reference and is asked on each call. That is
// why the same table answers differently once current has been assigned, without being registered
// anew.
TEST(Services, DeepLinksCurrent) {
  std::optional<std::vector<url::Url>> current;
  CommandTable table;
  add_deep_link_commands(table,
                         [&]() -> Result<std::optional<std::vector<url::Url>>> { return current; });
  // An empty optional becomes null, which a page can tell apart from a list of links.
  EXPECT_EQ(outcome(call(table, "plugin:deep-link|get_current", Json::object())), "null");
  // One address with an authority and one without, so that both shapes are seen to survive parsing
  // and serialisation unchanged.
  current = std::vector<url::Url>{url::parse("halvora://projeler/42").value(),
                                  url::parse("halvora:x?y=1").value()};
  // The links are answered as an array of plain strings in the order the source gave them.
  EXPECT_EQ(outcome(call(table, "plugin:deep-link|get_current", Json::object())),
            "[\"halvora://projeler/42\",\"halvora:x?y=1\"]");
}

// The smallest resource: it overrides nothing and so adds nothing to the live pixel count, which
// the bounds test below relies on.
struct Thing final : Resource {};

// Adds through the table's own methods and closes through the command, so it also shows that both
// work on the same ids. A second resource stays open throughout to prove that closing one leaves
// the other alone.
TEST(Resources, CloseDropsOnceAndIdsAreNotReused) {
  ResourceTable resources;
  const ResourceId first = *resources.add(std::make_shared<Thing>());
  const ResourceId second = *resources.add(std::make_shared<Thing>());
  EXPECT_NE(first, second);
  CommandTable table;
  add_resources_commands(table, resources);
  EXPECT_EQ(outcome(call(table, "plugin:resources|close", {{"rid", first}})), "null");
  // Looking up a closed id gives null and does not fail, so a caller of get() has to check the
  // pointer before using it.
  EXPECT_EQ(resources.get<Thing>(first), nullptr);
  EXPECT_NE(resources.get<Thing>(second), nullptr);
  // Closing is not idempotent: the second close of the same id is an error that names the id.
  EXPECT_EQ(outcome(call(table, "plugin:resources|close", {{"rid", first}})),
            "error: no resource with id " + std::to_string(first));
  // A numeric string is not converted, even though "1" would read as a number.
  EXPECT_EQ(outcome(call(table, "plugin:resources|close", {{"rid", "1"}})),
            "error: argument \"rid\" must be a whole number");
  // Zero passes the check for a whole number and is refused by a later one, as it is no id. Hence
  // the different message.
  EXPECT_EQ(outcome(call(table, "plugin:resources|close", {{"rid", 0}})),
            "error: argument \"rid\" must be a resource id");
  // The first id is free by now, yet the new one is greater than the second. A page that still
  // holds a closed id therefore cannot reach a newer resource by accident.
  const ResourceId third = *resources.add(std::make_shared<Thing>());
  EXPECT_GT(third, second);
}

// Claims any number of pixels without allocating them. With real RGBA data, filling the bound of
// 32 Mi pixels would take 128 MiB.
struct Pixels final : Resource {
  explicit Pixels(std::uint64_t n) : n(n) {}
  std::uint64_t n;
  std::uint64_t pixel_count() const override { return n; }
};

// The two bounds are tested on separate tables, so that a full count in one cannot be mistaken for
// the pixel bound in the other.
TEST(Resources, BoundsOnCountAndLivePixels) {
  ResourceTable resources;
  // Each add must succeed, the last one included, so the bound is inclusive: the table holds
  // exactly MAX_RESOURCES and refuses the next.
  for (std::size_t i = 0; i < MAX_RESOURCES; ++i)
    ASSERT_TRUE(resources.add(std::make_shared<Thing>()));
  auto over = resources.add(std::make_shared<Thing>());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message,
            "too many resources: a page may hold 10000 at once; close some first");
  // A fresh table hands out ids from 1, so this closes the first Thing added above.
  ASSERT_TRUE(resources.close(1));
  EXPECT_TRUE(resources.add(std::make_shared<Thing>()));  // room again once one is closed

  ResourceTable images;
  // A quarter of 32 Mi is 8,388,608 pixels, so four such images meet the bound exactly and are all
  // accepted.
  const std::uint64_t quarter = MAX_LIVE_IMAGE_PIXELS / 4;
  std::vector<ResourceId> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(*images.add(std::make_shared<Pixels>(quarter)));
  // One pixel more is already too many, which fixes the limit to the pixel.
  auto too_many = images.add(std::make_shared<Pixels>(1));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().message,
            "too many image pixels: a page may hold 32 Mi pixels of images at once; close some "
            "first");
  EXPECT_TRUE(images.add(std::make_shared<Thing>()));  // what holds no pixels still fits
  // An image closed but still used elsewhere (as an icon) still counts; once gone, not.
  auto kept = images.get<Pixels>(ids[0]);
  // The table lets go of the image here, but kept still owns it. The live pixels therefore stay at
  // four quarters and the next single pixel is refused.
  images.close(ids[0]);
  EXPECT_FALSE(images.add(std::make_shared<Pixels>(1)));
  // The last owner goes, the image is destroyed and its quarter is given back.
  kept.reset();
  EXPECT_TRUE(images.add(std::make_shared<Pixels>(1)));
  // Three quarters and the one new pixel make 25,165,825. The two refused images must have left no
  // trace in the count.
  EXPECT_EQ(images.live_pixels(), 3 * quarter + 1);
}

// The answers come from the AppInfo given at registration, and a string is answered as JSON, hence
// the quotes in the expected text.
TEST(App, AnswersWhatTheBuildIs) {
  EventRouter events;
  CommandTable table;
  // The fourth field is the bundle type. Left empty, it is answered as null and not as an error.
  AppInfo info{"Halvora", "0.1.9", "app.halvora.desktop", std::nullopt, "0.1.9"};
  add_app_commands(table, info, events);
  EXPECT_EQ(outcome(call(table, "plugin:app|name", Json::object())), "\"Halvora\"");
  EXPECT_EQ(outcome(call(table, "plugin:app|version", Json::object())), "\"0.1.9\"");
  EXPECT_EQ(outcome(call(table, "plugin:app|identifier", Json::object())),
            "\"app.halvora.desktop\"");
  EXPECT_EQ(outcome(call(table, "plugin:app|bundle_type", Json::object())), "null");
  EXPECT_EQ(outcome(call(table, "plugin:app|shell_version", Json::object())), "\"0.1.9\"");
  EXPECT_EQ(outcome(call(table, "plugin:app|supports_multiple_windows", Json::object())), "false");

  // The changed info is registered in a table of its own, so the result does not depend on whether
  // the first table would notice a change to info.
  CommandTable packaged;
  info.bundle_type = "deb";
  add_app_commands(packaged, info, events);
  EXPECT_EQ(outcome(call(packaged, "plugin:app|bundle_type", Json::object())), "\"deb\"");
}

// Follows one event through the router: a page registers a listener by command, the shell emits,
// and set_deliver's callback receives the result. After removal the same emission must reach
// nobody.
TEST(App, ListenersForApplicationEventsReceiveTheShellsOwnEvents) {
  EventRouter events;
  std::vector<Json> seen;
  // A delivery carries the payload as serialised text beside its list of recipients. The two are
  // joined into one message here so that the checks can read handler and payload from the same
  // object.
  events.set_deliver([&](const Delivery& d) {
    Json message = d.recipients.at(0);
    message["payload"] = Json::parse(*d.payload);
    seen.push_back(message);
  });
  CommandTable table;
  add_app_commands(table, AppInfo{}, events);
  // The answer is the listener's id, which remove_listener later expects as eventId. The handler
  // number belongs to the page and comes back unchanged with the delivery.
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
  // Emitting without listeners is allowed and delivers nothing, so the count stays at one.
  events.emitter()("halvora:deep-link", Json::array());
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace halvora::shell::commands
