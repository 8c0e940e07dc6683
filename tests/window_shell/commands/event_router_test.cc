// Event routing: who receives an emitted event, and listener bookkeeping.

#include "commands/event_router.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_test_util.h"
#include "commands/event_commands.h"

namespace halvora::shell::commands {
namespace {

using testing::call;
using testing::context;
using testing::outcome;

// Listeners: in web view "main" (window "main"), in web view "side" (window "main"), one
// in "main" that targets "side", and one of another event.
EventRouter make_router() {
  EventRouter router;
  // The fields are event, web view, window, target and handler number. The numbers 1 to 4 are what
  // the expectations below name, so a changed number or order here changes what RouteTest and
  // ANewDocumentDropsItsWebViewsListeners must expect.
  EXPECT_TRUE(router.listen({"ping", "main", "main", std::nullopt, 1}));
  EXPECT_TRUE(router.listen({"ping", "side", "main", std::nullopt, 2}));
  EXPECT_TRUE(router.listen({"ping", "main", "main", "side", 3}));
  EXPECT_TRUE(router.listen({"other", "main", "main", std::nullopt, 4}));
  return router;
}

// Flattens the deliveries in the order given, so the result shows the order of the web views as
// well as of the recipients within each one.
std::vector<std::uint64_t> handlers(const std::vector<Delivery>& deliveries) {
  std::vector<std::uint64_t> out;
  for (const Delivery& d : deliveries) {
    for (const Json& r : d.recipients) out.push_back(r["handler"].get<std::uint64_t>());
  }
  return out;
}

// One emit against make_router(). A target of nullopt addresses everyone, and handlers is compared
// as a sequence, so order counts.
struct RouteCase {
  // Becomes the suffix of the gtest name, so it must be unique within the suite and hold letters
  // and digits only.
  const char* name;
  const char* event;
  std::optional<std::string> target;
  std::vector<std::uint64_t> handlers;
};

class RouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteTest, DeliversToTheAddressedListeners) {
  const RouteCase& c = GetParam();
  EventRouter router = make_router();
  std::optional<std::string_view> target;
  // A view into the string of the test parameter, which gtest keeps alive for the whole test. Left
  // unset, it means no target, which differs from an empty label.
  if (c.target) target = *c.target;
  EXPECT_EQ(handlers(router.route(c.event, Json(5), target)), c.handlers);
}

// Recipients are grouped by web view. EmitToAll gives 1, 3, 2 and not 1, 2, 3 because listeners 1
// and 3 both live in "main" and share its delivery, while 2 is in "side". ToSide gives 2, 3
// because listener 3 lives in "main" but asked for events aimed at "side". ToMain leaves 3 out for
// the same reason. An invalid name yields no deliveries, just like a name nobody listens to.
INSTANTIATE_TEST_SUITE_P(
    Events, RouteTest,
    ::testing::Values(RouteCase{"EmitToAll", "ping", std::nullopt, {1, 3, 2}},
                      RouteCase{"OtherEvent", "other", std::nullopt, {4}},
                      RouteCase{"NoListener", "none", std::nullopt, {}},
                      // By web view label: that view's untargeted listeners, and the one
                      // that targets it.
                      RouteCase{"ToSide", "ping", "side", {2, 3}},
                      // "main" is a window label too: every untargeted listener in it.
                      RouteCase{"ToMain", "ping", "main", {1, 2}},
                      RouteCase{"ToNobody", "ping", "ghost", {}},
                      RouteCase{"InvalidName", "pi ng", std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Events, DeliveryCarriesEventIdHandlerAndPayload) {
  EventRouter router;
  const ListenerId id = *router.listen({"ping", "main", "main", std::nullopt, 9});
  std::vector<Delivery> seen;
  // Copies each delivery, so the checks can run after emit has returned.
  router.set_deliver([&](const Delivery& d) { seen.push_back(d); });
  ASSERT_TRUE(router.emit("ping", Json{{"a", 1}}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].web_view_label, "main");
  // The recipient entry must carry the very id that listen returned, since a page needs it to
  // unlisten. The extra parentheses keep the commas inside the braces from splitting the macro's
  // arguments.
  EXPECT_EQ(seen[0].recipients, (Json::array({{{"event", "ping"}, {"id", id}, {"handler", 9}}})));
  EXPECT_EQ(*seen[0].payload, R"({"a":1})");
}

TEST(Events, OneWebViewGetsOneDeliveryAndEveryDeliverySharesThePayload) {
  EventRouter router;
  for (std::uint64_t h = 1; h <= 400; ++h) router.listen({"ping", "main", "main", std::nullopt, h});
  router.listen({"ping", "side", "side", std::nullopt, 401});
  std::vector<Delivery> seen;
  router.set_deliver([&](const Delivery& d) { seen.push_back(d); });
  ASSERT_TRUE(router.emit("ping", Json(std::string(1024 * 1024, 'x'))));
  // 401 listeners give two deliveries: "main" with 400 recipients, then "side" with one.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].recipients.size(), 400u);
  EXPECT_EQ(seen[1].recipients.size(), 1u);
  // Compares the pointers, not the text: two equal copies of this 1 MiB payload would fail here.
  EXPECT_EQ(seen[0].payload.get(), seen[1].payload.get());  // one text, not one per listener
}

TEST(Events, APayloadBeyondTheBoundIsAnErrorAndDeliversNothing) {
  EventRouter router;
  router.listen({"ping", "main", "main", std::nullopt, 1});
  int delivered = 0;
  router.set_deliver([&](const Delivery&) { ++delivered; });
  // The quotes count: the text at the bound is two bytes longer than the string.
  EXPECT_TRUE(router.emit("ping", Json(std::string(MAX_EVENT_PAYLOAD_BYTES - 2, 'x'))));
  // One character more than the emit above: MAX_EVENT_PAYLOAD_BYTES - 1 plus two quotes is one
  // byte over the bound.
  auto over = router.emit("ping", Json(std::string(MAX_EVENT_PAYLOAD_BYTES - 1, 'x')));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "the event payload is larger than 4 MiB");
  // The one delivery belongs to the first emit, so the refused one reached nobody.
  EXPECT_EQ(delivered, 1);
}

TEST(Events, UnlistenOnlyFromTheOwningWebViewAndTheRightEvent) {
  EventRouter router;
  const ListenerId id = *router.listen({"ping", "main", "main", std::nullopt, 1});
  // The two refused calls come first: each has one wrong part, and the listener must survive both
  // for the third call to succeed. The fourth repeats the third and fails because the listener is
  // already gone.
  EXPECT_FALSE(router.unlisten("ping", id, "side"));
  EXPECT_FALSE(router.unlisten("other", id, "main"));
  EXPECT_TRUE(router.unlisten("ping", id, "main"));
  EXPECT_FALSE(router.unlisten("ping", id, "main"));
  EXPECT_EQ(router.size(), 0u);
}

TEST(Events, IdsAreNeverReused) {
  EventRouter router;
  const ListenerId first = *router.listen({"ping", "main", "main", std::nullopt, 1});
  // The router is empty again here, so an id taken from the number of listeners or from a free
  // slot would come out the same as the first. A page still holding the old id could then remove
  // the newer listener.
  router.unlisten("ping", first, "main");
  EXPECT_NE(*router.listen({"ping", "main", "main", std::nullopt, 1}), first);
}

TEST(Events, ANewDocumentDropsItsWebViewsListeners) {
  EventRouter router = make_router();
  // Listeners go by the web view they live in, not by window or target. That drops 1 and 4, and
  // also 3, although it targets "side". Listener 2 stays, although its window is "main".
  router.forget_web_view("main");
  EXPECT_EQ(handlers(router.route("ping", Json(), std::nullopt)), std::vector<std::uint64_t>{2});
}

TEST(Events, AListenerAddedDuringDeliveryIsNotCalledForThatEvent) {
  EventRouter router;
  router.listen({"ping", "main", "main", std::nullopt, 1});
  int delivered = 0;
  router.set_deliver([&](const Delivery&) {
    ++delivered;
    // Calls back into the router while emit is still running. The recipients must be settled
    // before the callback runs, or the new listener would get this event too and add a second
    // delivery.
    router.listen({"ping", "main", "main", std::nullopt, 2});
  });
  router.emit("ping", Json());
  EXPECT_EQ(delivered, 1);
}

TEST(Events, NameRules) {
  const std::vector<std::string> good = {"a", "halvora:deep-link", "menu/item_1",
                                         std::string(256, 'x')};
  // An empty name, a space, a dot, bytes outside ASCII and angle brackets are refused. 257
  // characters is one more than the longest good name above.
  const std::vector<std::string> bad = {"", "a b", "a.b", "\xc3\xbc", "<x>", std::string(257, 'x')};
  for (const std::string& name : good) EXPECT_TRUE(EventRouter::valid_event_name(name)) << name;
  for (const std::string& name : bad) EXPECT_FALSE(EventRouter::valid_event_name(name)) << name;
}

// The event service's commands over the router.
TEST(EventCommands, ListenEmitUnlisten) {
  EventRouter router;
  std::vector<Delivery> seen;
  router.set_deliver([&](const Delivery& d) { seen.push_back(d); });
  CommandTable table;
  add_event_commands(table, router);

  // call() uses web view "main" in window "main" unless told otherwise, so that web view owns this
  // listener. The answer is the new id, used below to unlisten.
  const auto id = call(table, "plugin:event|listen", {{"event", "ping"}, {"handler", 4}});
  ASSERT_TRUE(id);
  EXPECT_EQ(outcome(call(table, "plugin:event|emit", {{"event", "ping"}, {"payload", "x"}})),
            "null");
  EXPECT_EQ(outcome(call(table, "plugin:event|emit_to",
                         {{"event", "ping"}, {"target", "main"}, {"payload", 2}})),
            "null");
  // No listener has this label, yet the answer is still null: emitting to nobody is no error. It
  // adds no delivery, which is why seen holds two entries after three emits.
  EXPECT_EQ(outcome(call(table, "plugin:event|emit_to", {{"event", "ping"}, {"target", "other"}})),
            "null");
  ASSERT_EQ(seen.size(), 2u);
  // The payload is JSON text, so a string arrives with its quotes and a number without.
  EXPECT_EQ(*seen[0].payload, "\"x\"");
  EXPECT_EQ(*seen[1].payload, "2");
  // Another web view cannot remove it; its own can, once.
  EXPECT_EQ(outcome(call(table, "plugin:event|unlisten", {{"event", "ping"}, {"eventId", *id}},
                         context("main", "side"))),
            "error: no listener " + id->dump() + " for event ping");
  EXPECT_EQ(outcome(call(table, "plugin:event|unlisten", {{"event", "ping"}, {"eventId", *id}})),
            "null");
  // With its only listener removed, the event is still accepted but nothing more is delivered, so
  // the count stays at two.
  call(table, "plugin:event|emit", {{"event", "ping"}});
  EXPECT_EQ(seen.size(), 2u);
}

// One command call and the whole text that outcome() must give for it, including the "error: "
// prefix.
struct DecodeCase {
  const char* name;
  const char* command;
  Json args;
  std::string expected;
};

class EventDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(EventDecodeTest, BadArgumentsAreClearErrors) {
  EventRouter router;
  CommandTable table;
  add_event_commands(table, router);
  // The router starts empty for each case, and the text is compared in full, so rewording a
  // message breaks its case.
  EXPECT_EQ(outcome(call(table, GetParam().command, GetParam().args)), GetParam().expected);
}

// Expected from both listen and emit, which therefore must apply the same name rule. An empty
// event is reported with this text too, not as a missing argument.
const std::string kBadName =
    "error: invalid event name: use 1 to 256 letters, digits, '-', '/', ':' or '_'";

// Each failing case has a single fault, so the message shows which check caught it. Handler "1"
// fails as not a whole number, while -1 is whole and fails a separate range check. UnlistenUnknown
// is well formed, but id 77 was never handed out. EmitNoPayload is the one success: the payload
// may be left out.
INSTANTIATE_TEST_SUITE_P(
    EventCommands, EventDecodeTest,
    ::testing::Values(DecodeCase{"ListenNoEvent",
                                 "plugin:event|listen",
                                 {{"handler", 1}},
                                 "error: missing argument \"event\""},
                      DecodeCase{"ListenBadName",
                                 "plugin:event|listen",
                                 {{"event", "a b"}, {"handler", 1}},
                                 kBadName},
                      DecodeCase{"ListenNoHandler",
                                 "plugin:event|listen",
                                 {{"event", "a"}},
                                 "error: missing argument \"handler\""},
                      DecodeCase{"ListenTextHandler",
                                 "plugin:event|listen",
                                 {{"event", "a"}, {"handler", "1"}},
                                 "error: argument \"handler\" must be a whole number"},
                      DecodeCase{"ListenNegativeHandler",
                                 "plugin:event|listen",
                                 {{"event", "a"}, {"handler", -1}},
                                 "error: argument \"handler\" must be a callback number"},
                      DecodeCase{"ListenNumberTarget",
                                 "plugin:event|listen",
                                 {{"event", "a"}, {"handler", 1}, {"target", 3}},
                                 "error: argument \"target\" must be a string"},
                      DecodeCase{"ListenEmptyTarget",
                                 "plugin:event|listen",
                                 {{"event", "a"}, {"handler", 1}, {"target", ""}},
                                 "error: the target label is empty"},
                      DecodeCase{"UnlistenNoId",
                                 "plugin:event|unlisten",
                                 {{"event", "a"}},
                                 "error: missing argument \"eventId\""},
                      DecodeCase{"UnlistenUnknown",
                                 "plugin:event|unlisten",
                                 {{"event", "a"}, {"eventId", 77}},
                                 "error: no listener 77 for event a"},
                      DecodeCase{"EmitBadName", "plugin:event|emit", {{"event", ""}}, kBadName},
                      DecodeCase{"EmitToNoTarget",
                                 "plugin:event|emit_to",
                                 {{"event", "a"}},
                                 "error: missing argument \"target\""},
                      DecodeCase{"EmitToEmptyTarget",
                                 "plugin:event|emit_to",
                                 {{"event", "a"}, {"target", ""}},
                                 "error: the target label is empty"},
                      DecodeCase{"EmitNoPayload", "plugin:event|emit", {{"event", "a"}}, "null"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvora::shell::commands
