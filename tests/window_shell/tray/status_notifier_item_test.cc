// The tray item on a private bus of its own, against a tray host played by the test:
// registration, the item's properties, the dbusmenu layout, clicks in the menu arriving
// as events, signals on change, registering again when the host comes back, the item's
// name leaving with it, and no tray (and nothing left behind) without a host.

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_test_util.h"
#include "commands/idle_backends.h"
#include "commands/image_commands.h"
#include "commands/menu_commands.h"
#include "commands/tray_commands.h"
#include "tray/status_notifier_item.h"

namespace halvora::shell::gtk {
namespace {

using commands::Json;
using commands::testing::EventLog;

// Runs the default main context until `done` holds or five seconds have passed.
// The limit only bounds a failing run: a passing one returns as soon as `done` holds. It
// is generous because the sanitizer builds run these tests beside slow ones on two cores.
bool spin_until(const std::function<bool()>& done) {
  // The steady clock does not jump when the system time is set, so the limit can neither pass
  // early nor stretch.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tested before the loop is turned, so something that already holds returns at
  // once without dispatching events.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The iteration must not block: a blocking one would sleep until some event came, and with
    // none coming the deadline would not be looked at again. The short sleep when nothing was
    // ready keeps the wait from using a whole core.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// A method call answered while the main context runs (the item serves on this thread).
GVariant* call_and_wait(GDBusConnection* bus, const std::string& name, const char* path,
                        const char* interface, const char* method, GVariant* parameters,
                        std::string* error_text = nullptr) {
  // Lives on this stack while the callback writes to it through a pointer, so the function must
  // not return before the callback has run. The call's own timeout of 5000 ms is shorter than
  // spin_until's limit for that reason: keep it so.
  struct Out {
    bool done = false;
    GVariant* reply = nullptr;
    std::string error;
  } out;
  // Asynchronous because the item answers on this same thread: a synchronous call would block the
  // loop that has to serve it and end in a timeout. The reply type is left open, so callers must
  // unpack the reply with the format they expect.
  g_dbus_connection_call(
      bus, name.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Out*>(data);
        GError* error = nullptr;
        // Gives either a reply that the receiver owns or null with the error set.
        o->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (error != nullptr) {
          // The message belongs to the GError, so it is copied before the error is freed.
          o->error = error->message;
          g_error_free(error);
        }
        // Set after success and failure alike, and last, so whoever sees it finds the reply or the
        // error text complete.
        o->done = true;
      },
      &out);
  EXPECT_TRUE(spin_until([&] { return out.done; }));
  if (error_text != nullptr) *error_text = out.error;
  // The caller owns the reply and must unref it; it is null when the call failed.
  return out.reply;
}

// Properties.Get wraps the value in a variant inside a tuple. The inner value is returned with a
// reference of its own, so the outer reply can be dropped here; the caller unrefs the result,
// which is null if the call failed.
GVariant* get_property(GDBusConnection* bus, const std::string& name, const char* property) {
  GVariant* reply =
      call_and_wait(bus, name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

// Strings and object paths come back bare, so the Menu property reads `/MenuBar`. Other types are
// printed as GVariant text without type annotations: a boolean gives `true`, the tooltip a tuple
// in brackets.
std::string string_property(GDBusConnection* bus, const std::string& name, const char* property) {
  g_autoptr(GVariant) value = get_property(bus, name, property);
  // A marker instead of an empty string, so that a failed read does not look like a property that
  // is empty.
  if (value == nullptr) return "<none>";
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
    return g_variant_get_string(value, nullptr);
  }
  g_autofree char* printed = g_variant_print(value, FALSE);
  // The std::string is built before g_autofree releases the buffer.
  return printed;
}

// Asks the bus daemon itself, not the item. A failed call counts as "no owner".
bool name_has_owner(GDBusConnection* bus, const std::string& name) {
  GVariant* reply =
      call_and_wait(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "NameHasOwner", g_variant_new("(s)", name.c_str()));
  // A gboolean and not a bool: g_variant_get writes a whole gboolean for "b", which is larger than
  // a C++ bool.
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

std::vector<std::string> bus_names(GDBusConnection* bus) {
  GVariant* reply = call_and_wait(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "ListNames", nullptr);
  std::vector<std::string> names;
  if (reply == nullptr) return names;
  GVariantIter* iter = nullptr;
  const char* name = nullptr;
  // "as" yields a new iterator that has to be freed. The "&s" in the loop only lends each name out
  // of the reply, so the names are copied into the vector before the reply is dropped.
  g_variant_get(reply, "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &name)) names.emplace_back(name);
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return names;
}

// The tray host: owns org.kde.StatusNotifierWatcher and records each registration and
// every signal the items send.
class FakeWatcher {
 public:
  explicit FakeWatcher(const std::string& address) {
    GError* error = nullptr;
    // A connection of its own, apart from the item's, so that calls and signals really travel over
    // the bus. The message-bus flag makes it introduce itself to the daemon, without which it
    // would have no unique name and could not use the bus.
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(bus_, nullptr) << (error ? error->message : "");
    // No sender, interface, member or path is given, so signals of whatever source are matched.
    // Subscribing in the constructor lets an object that is not started serve as a mere observer.
    g_dbus_connection_signal_subscribe(
        bus_, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char* interface, const char* signal,
           GVariant*, gpointer data) {
          // Leaves out the daemon's own signals, such as those about names changing owner;
          // otherwise `signals` would not stay empty in the case without a host.
          if (std::string(interface) != "org.freedesktop.DBus") {
            static_cast<FakeWatcher*>(data)->signals.emplace_back(signal);
          }
        },
        this, nullptr);
  }
  ~FakeWatcher() {
    // Has to come before the close, since giving the name back is a call over this connection. It
    // also runs when start() was not called or stop() was: the members are then zero and null, and
    // the daemon merely answers that the name was not held.
    stop();
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  void start() {
    static const char* xml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      </interface></node>)";
    // Parsed anew at each start and released by stop(), so start and stop have to alternate.
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          const char* service = nullptr;
          g_variant_get(parameters, "(&s)", &service);
          // The text is only borrowed from the parameters, so it is copied into the list here.
          static_cast<FakeWatcher*>(data)->registered.emplace_back(service);
          // Null stands for an empty reply. The answer is still necessary, because the caller
          // would otherwise wait until its call times out.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    // The object is exported before the name is requested: the item calls as soon as the name
    // appears, and would find no such object if the order were reversed.
    registration_ = g_dbus_connection_register_object(
        bus_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable, this, nullptr, nullptr);
    // One request, answered before this returns: the host appears once. (Owning the name,
    // letting it go and asking again would make it appear, vanish and appear, and the item
    // rightly registers on each appearance.)
    GVariant* reply =
        call_and_wait(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u));
    // Stays 0 if the request fails, which the check below then reports like a refusal.
    guint32 outcome = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &outcome);
      g_variant_unref(reply);
    }
    EXPECT_EQ(outcome, 1u) << "the watcher's name is not ours";  // primary owner
  }

  void stop() {
    // Zero means nothing is registered. Resetting the members here and below allows a second
    // stop(), such as the destructor's after a test has stopped the host itself.
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
    registration_ = 0;
    if (info_ != nullptr) g_dbus_node_info_unref(info_);
    info_ = nullptr;
    GVariant* reply =
        call_and_wait(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "ReleaseName", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"));
    if (reply != nullptr) g_variant_unref(reply);
  }

  GDBusConnection* bus() const { return bus_; }
  // Grows over restarts of the host: start() does not clear it, so a test can compare the names
  // given before and after.
  std::vector<std::string> registered;
  // Member names in order of arrival. A test clears the list before the step it wants to observe,
  // as earlier signals would otherwise satisfy the search.
  std::vector<std::string> signals;

 private:
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
};

class GioTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(test_bus_);
    address_ = g_test_dbus_get_bus_address(test_bus_);
    // The backend gets the bus address explicitly. The callback collects predefined items, which
    // lets a test see that they go to the toolkit and not to the page's event log.
    backend_ = std::make_unique<GioTrayBackend>(
        address_, [this](StandardItem p) { predefined_.push_back(p); });
    commands::add_image_commands(table_, resources_, images_, {});
    commands::add_menu_commands(table_, resources_, changes_, menus_, log_.emitter());
    commands::add_tray_commands(table_, resources_, changes_, *backend_, log_.emitter());
  }
  // The order matters. The commands were given references to the resources and the backend, so
  // they go first; resources go before the backend that serves their tray items; and the daemon
  // stops last, so that whatever leaves the bus still finds it running.
  void TearDown() override {
    table_ = {};
    resources_ = {};
    backend_.reset();
    g_test_dbus_down(test_bus_);
    g_object_unref(test_bus_);
  }

  // Calls a command and runs the main context until it has answered.
  Result<Json> run(std::string_view id, const Json& args) {
    const auto* command = table_.find(id);
    if (command == nullptr) return fail("no command");
    // Empty until the command answers, which may happen during the call or later from the main
    // loop; the wait below covers both.
    std::optional<Result<Json>> answer;
    // Each call comes from the same caller at the product's own address, so these cases do not
    // exercise differences between callers.
    commands::CallContext context{"main", "main", *url::parse("https://app.halvora.com/"), {}};
    (*command)(context, args, [&](Result<Json> r) { answer = std::move(r); });
    EXPECT_TRUE(spin_until([&] { return answer.has_value(); })) << id;
    // Without an answer the caller gets a failure instead of reading an empty optional; the EXPECT
    // above has reported the timeout by then.
    return answer ? *answer : fail("no answer");
  }

  GTestDBus* test_bus_ = nullptr;
  std::string address_;
  std::unique_ptr<GioTrayBackend> backend_;
  std::vector<StandardItem> predefined_;
  commands::testing::NoDecoder images_;
  commands::testing::NoMenus menus_;
  commands::CommandTable table_;
  commands::MenuChanges changes_;
  commands::ResourceTable resources_;
  EventLog log_;
};

TEST_F(GioTrayTest, WithoutAHostThereIsNoTrayAndNothingStaysOnTheBus) {
  // Kept to watch the bus from outside: start() is not called, so the watcher's name has no owner.
  FakeWatcher observer(address_);  // on the bus, but not the host
  auto answer = run("plugin:tray|new", Json{{"id", "t"}});
  ASSERT_FALSE(answer);
  // The text is checked because other mistakes, such as bad arguments, would also make the command
  // fail.
  EXPECT_NE(answer.error().message.find("no system tray"), std::string::npos)
      << answer.error().message;
  // A failed creation must not leave an entry for a tray item that does not exist.
  EXPECT_EQ(resources_.size(), 0u);
  // The item's connection went away with its name.
  EXPECT_TRUE(spin_until([&] {
    // The item's full name is not known here, as it was not registered anywhere, so the list is
    // searched by prefix. This is repeated because the daemon may notice the departure a little
    // after the command has answered.
    for (const auto& name : bus_names(observer.bus())) {
      if (name.starts_with("org.kde.StatusNotifierItem-")) return false;
    }
    return true;
  }));
  EXPECT_TRUE(observer.signals.empty());
}

TEST_F(GioTrayTest, RegistersServesItsMenuAndReportsClicks) {
  FakeWatcher watcher(address_);
  watcher.start();

  // One pixel with four different bytes, so that a wrong channel order shows up in the IconPixmap
  // check.
  const Json image = *run("plugin:image|new",
                          Json{{"width", 1}, {"height", 1}, {"rgba", {0x10, 0x20, 0x30, 0xff}}});
  // The positions are used below: 0 is the plain item, 1 the separator, 2 the check item, 3 the
  // predefined Quit. The underscore in "Open_File" is there for the escaping check.
  const Json menu = *run("plugin:menu|new",
                         Json{{"kind", "Menu"},
                              {"options",
                               {{"items",
                                 {{{"kind", "MenuItem"}, {"id", "open"}, {"text", "Open_File"}},
                                  {{"kind", "Predefined"}, {"item", "Separator"}},
                                  {{"kind", "Check"}, {"id", "mute"}, {"text", "Mute"}},
                                  {{"kind", "Predefined"}, {"item", "Quit"}}}}}}});
  auto made = run("plugin:tray|new", Json{{"id", "halvora"},
                                          {"icon", image},
                                          {"menu", menu["rid"]},
                                          {"tooltip", "Halvora"},
                                          {"title", "Halvora Desktop"}});
  // Fatal, because the rest of the case reads the new item's rid out of this answer.
  ASSERT_TRUE(made) << made.error().message;

  // Registration: by the item's own bus name.
  ASSERT_EQ(watcher.registered.size(), 1u);
  // A copy, not a reference: the list grows when the host comes back, and that may move its
  // strings.
  const std::string service = watcher.registered[0];
  // The process id is part of the name, and what follows the last dash is left open here.
  EXPECT_TRUE(service.starts_with("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-"))
      << service;
  EXPECT_TRUE(name_has_owner(watcher.bus(), service));

  // Properties.
  GDBusConnection* host = watcher.bus();
  EXPECT_EQ(string_property(host, service, "Id"), "halvora");
  EXPECT_EQ(string_property(host, service, "Title"), "Halvora Desktop");
  EXPECT_EQ(string_property(host, service, "Status"), "Active");
  EXPECT_EQ(string_property(host, service, "Category"), "ApplicationStatus");
  EXPECT_EQ(string_property(host, service, "Menu"), "/MenuBar");
  EXPECT_EQ(string_property(host, service, "ItemIsMenu"), "true");
  // The tuple holds icon name, pixmaps, title and description; the tooltip text goes into the
  // title, the others are empty.
  EXPECT_EQ(string_property(host, service, "ToolTip"), "('', [], 'Halvora', '')");
  // The page gives RGBA, the tray protocol wants ARGB: 10 20 30 ff becomes ff 10 20 30, the alpha
  // byte moved to the front.
  EXPECT_EQ(string_property(host, service, "IconPixmap"), "[(1, 1, [0xff, 0x10, 0x20, 0x30])]");

  // The menu's layout.
  const char* all_properties[] = {nullptr};
  // Parent 0 is the menu's root, depth -1 asks for the whole tree, and an empty list of names asks
  // for all properties.
  GVariant* layout = call_and_wait(host, service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                   g_variant_new("(ii^as)", 0, -1, all_properties));
  ASSERT_NE(layout, nullptr);
  gchar* printed = g_variant_print(layout, FALSE);
  const std::string text = printed;
  g_free(printed);
  g_variant_unref(layout);
  // The nodes behind the menu are fetched because their rids serve as the item ids in the layout
  // and in the click events.
  auto items = resources_.get<commands::MenuNode>(menu["rid"].get<commands::ResourceId>())->items;
  const std::string open_id = std::to_string(items[0]->rid);
  // A single underscore marks the access key in dbusmenu labels, so the one in "Open_File" is
  // doubled to be shown as text. The closing empty array means the item has no children.
  EXPECT_NE(text.find("(" + open_id + ", {'enabled': <true>, 'label': <'Open__File'>}, @av [])"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("{'type': <'separator'>}"), std::string::npos) << text;
  // A check item made without a state starts unchecked, which the click below relies on.
  EXPECT_NE(text.find("'toggle-state': <0>, 'toggle-type': <'checkmark'>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("'label': <'Quit'>"), std::string::npos) << text;

  // A click in the menu: the page hears of it.
  GVariant* reply = call_and_wait(host, service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                  g_variant_new("(isvu)", static_cast<gint32>(items[0]->rid),
                                                "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // No waiting is needed: the item handles the call on this thread, and its event is in the log by
  // the time the reply has come back.
  ASSERT_EQ(log_.events.size(), 1u);
  EXPECT_EQ(log_.events[0].first, "halvora:menu");
  EXPECT_EQ(log_.events[0].second["id"], "open");

  // A check item flips, and the layout tells the host to fetch again.
  watcher.signals.clear();
  // Item 2 is the check item. The item flips the state itself; the host sends nothing but the
  // click.
  reply = call_and_wait(host, service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", static_cast<gint32>(items[2]->rid), "clicked",
                                      g_variant_new_int32(0), 0u));
  if (reply != nullptr) g_variant_unref(reply);
  ASSERT_EQ(log_.events.size(), 2u);
  // The event carries the state after the flip: 0 in the layout above, so true now.
  EXPECT_EQ(log_.events[1].second["checked"], true);
  // The signal is a message separate from the reply, so its arrival has to be waited for.
  EXPECT_TRUE(spin_until([&] {
    return std::ranges::find(watcher.signals, "LayoutUpdated") != watcher.signals.end();
  }));

  // The predefined Quit is the toolkit's business, not the page's.
  reply = call_and_wait(host, service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", static_cast<gint32>(items[3]->rid), "clicked",
                                      g_variant_new_int32(0), 0u));
  if (reply != nullptr) g_variant_unref(reply);
  // The choice went to the callback given to the backend in SetUp.
  EXPECT_EQ(predefined_, std::vector<StandardItem>{StandardItem::quit});
  // Still the two events from before, so the page was not told.
  EXPECT_EQ(log_.events.size(), 2u);

  // A click on the item itself.
  reply = call_and_wait(host, service, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                        "Activate", g_variant_new("(ii)", 5, 6));
  if (reply != nullptr) g_variant_unref(reply);
  ASSERT_EQ(log_.events.size(), 3u);
  EXPECT_EQ(log_.events[2].first, "halvora:tray");
  EXPECT_EQ(log_.events[2].second["button"], "Left");
  // The two arguments of Activate, 5 and 6, come through as x and y.
  EXPECT_EQ(log_.events[2].second["position"], (Json{{"x", 5}, {"y", 6}}));

  // Changes are signalled and served.
  watcher.signals.clear();
  ASSERT_TRUE(run("plugin:tray|set_title", Json{{"rid", made->at("rid")}, {"title", "Yeni"}}));
  ASSERT_TRUE(run("plugin:tray|set_visible", Json{{"rid", made->at("rid")}, {"visible", false}}));
  EXPECT_TRUE(spin_until([&] {
    // Both are looked for anywhere in the list, so their order and other signals between them do
    // not matter.
    return std::ranges::find(watcher.signals, "NewTitle") != watcher.signals.end() &&
           std::ranges::find(watcher.signals, "NewStatus") != watcher.signals.end();
  }));
  EXPECT_EQ(string_property(host, service, "Title"), "Yeni");
  // Hiding does not take the item off the bus: it stays registered and reports itself as Passive,
  // which is how the properties can still be read.
  EXPECT_EQ(string_property(host, service, "Status"), "Passive");

  // The host goes and comes back: the item registers again.
  watcher.stop();
  // The daemon announces the name's new owner, and that is what the item reacts to; nothing in the
  // test calls the item.
  watcher.start();
  EXPECT_TRUE(spin_until([&] { return watcher.registered.size() >= 2; }));
  // The same name twice: the item kept its place on the bus while the host was away. Comparing the
  // whole list would also show a registration too many up to this point.
  EXPECT_EQ(watcher.registered, (std::vector<std::string>{service, service}));

  // Removing the item takes its name off the bus.
  ASSERT_TRUE(run("plugin:tray|remove_by_id", Json{{"id", "halvora"}}));
  // Waited for, because the daemon may drop the name only after the command has answered.
  EXPECT_TRUE(spin_until([&] { return !name_has_owner(host, service); }));
}

}  // namespace
}  // namespace halvora::shell::gtk
