// The tray commands over a fake backend: argument decoding, the item table and its ids,
// what the icon is told, the events of clicks and menu choices; and the toolkit-free
// parts of the StatusNotifierItem (dbusmenu layout, shortcuts, pixmaps).

#include <gtest/gtest.h>

#include "command_test_util.h"
#include "commands/dbusmenu_layout.h"
#include "commands/image_commands.h"
#include "commands/menu_commands.h"
#include "commands/tray_commands.h"
#include "idle_backends.h"

namespace halvora::shell::commands {
namespace {

using testing::EventLog;
using testing::expect_every_granted_command;

// Writes down what the commands tell an icon. The table owns the icon and destroys it when the
// item goes, so the notes live in a shared Record that the backend holds too and that can still be
// read afterwards.
struct FakeIcon final : TrayIcon {
  struct Record {
    std::vector<TrayState> updates;
    int menu_changes = 0;
    bool destroyed = false;
  };
  explicit FakeIcon(std::shared_ptr<Record> r) : record(std::move(r)) {}
  // The icon's destruction is what takes it off the desktop, so this flag is how a test sees that
  // an item is really gone.
  ~FakeIcon() override { record->destroyed = true; }
  void update(const TrayState& state) override { record->updates.push_back(state); }
  void menu_changed() override { ++record->menu_changes; }
  std::shared_ptr<Record> record;
};

// Plays the desktop in three ways: it answers at once with an icon, fails for want of a host, or
// keeps the answer back. created and events gain an entry on each attempt, records only when an
// icon is made, so their indexes match only while no creation has failed or been deferred.
class FakeTrayBackend final : public TrayBackend {
 public:
  void create(const TrayState& state, TrayEvents events, Created done) override {
    created.push_back(state);
    // Kept so that a test can call the click and menu callbacks itself, as the desktop would.
    this->events.push_back(std::move(events));
    if (!host) {
      done(fail("no system tray: nothing provides org.kde.StatusNotifierWatcher"));
      return;
    }
    if (defer) {
      // The answer is put aside and not given, which leaves the creation underway for as long as
      // the test needs.
      deferred.push_back(std::move(done));
      return;
    }
    records.push_back(std::make_shared<FakeIcon::Record>());
    // Ownership of the icon passes through the callback; the backend keeps only the Record.
    done(std::unique_ptr<TrayIcon>(new FakeIcon(records.back())));
  }
  bool host = true;
  bool defer = false;
  std::vector<TrayState> created;
  std::vector<TrayEvents> events;
  std::vector<Created> deferred;
  std::vector<std::shared_ptr<FakeIcon::Record>> records;
};

// Registers the image, menu and tray commands over one ResourceTable, because a tray item refers
// to images and menus by their resource ids. The menu and tray commands also share one
// MenuChanges, through which a change to a menu reaches the icon that shows it.
class TrayCommandsTest : public ::testing::Test {
 protected:
  TrayCommandsTest() {
    add_image_commands(table, resources, images, {});
    add_menu_commands(table, resources, changes, menus, log.emitter());
    add_tray_commands(table, resources, changes, backend, log.emitter());
  }
  // The answer has two layers. An empty optional means that no answer has come yet; a filled one
  // holds either the value or the error.
  std::optional<Result<Json>> tray(std::string_view name, const Json& args) {
    return testing::call_deferred(table, "plugin:tray|" + std::string(name), args);
  }
  // For calls that must succeed. A failure is reported without ending the test, and null is
  // returned. Setters also answer null on success, so it is the reported failure and not the value
  // that tells the two apart.
  Json ok(std::string_view family, std::string_view name, const Json& args) {
    auto answer = testing::call_deferred(
        table, "plugin:" + std::string(family) + "|" + std::string(name), args);
    // The optional is tested first, since reading the result of a call that has not been answered
    // would be undefined.
    if (!answer || !*answer) {
      ADD_FAILURE() << name << ": " << (answer ? answer->error().message : "no answer");
      return Json();
    }
    return **answer;
  }

  // The commands work on these members by reference. Members are destroyed in reverse order, so
  // the resources, which own the tray items, go before the MenuChanges and the backend.
  testing::NoDecoder images;
  testing::NoMenus menus;
  FakeTrayBackend backend;
  MenuChanges changes;
  CommandTable table;
  ResourceTable resources;
  EventLog log;
};

// Every tray command the capability grants pages is in the table.
TEST_F(TrayCommandsTest, RegistersEveryGrantedTrayCommand) {
  expect_every_granted_command(table, "tray");
}

// A failed creation must undo whatever it prepared: no resource may remain, the id must not be
// found, and it must be free for a later attempt.
TEST_F(TrayCommandsTest, WithoutATrayHostNewFailsAndNothingChanges) {
  backend.host = false;
  // Taken before the call, so that an item left behind in the table shows as a difference.
  const std::size_t before = resources.size();
  auto answer = tray("new", Json{{"id", "main"}});
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->has_value());
  EXPECT_NE(answer->error().message.find("no system tray"), std::string::npos);
  EXPECT_EQ(resources.size(), before);
  // An unknown id is answered with null and is no error, unlike remove_by_id, which fails for one.
  EXPECT_EQ(ok("tray", "get_by_id", Json{{"id", "main"}}), Json());
  // The id is free again once the desktop has a tray.
  backend.host = true;
  EXPECT_EQ(ok("tray", "new", Json{{"id", "main"}})["id"], "main");
}

// Each row breaks one rule, and the expected text is only a part of the message, enough to show
// which rule refused the call.
TEST_F(TrayCommandsTest, RefusesMalformedArguments) {
  // This item makes the id "t" taken for one row and provides a valid rid for the setter rows, so
  // that these fail over their other argument.
  const Json made = ok("tray", "new", Json{{"id", "t"}});
  const Json rid = made["rid"];
  // A real resource of the wrong kind. It shows that an id must lead to the right type, both as
  // the menu of a tray item and as the tray item itself.
  const Json item = ok("menu", "new", Json{{"kind", "MenuItem"}})["rid"];
  struct Case {
    const char* name;
    const char* command;
    Json args;
    const char* error_contains;
  };
  // A wrong type is refused and not converted: 5 is no id and "yes" is no boolean. An empty id is
  // refused as well, though leaving it out is allowed and gets a generated one.
  const std::vector<Case> cases = {
      {"id a number", "new", Json{{"id", 5}}, "\"id\" must be a string"},
      {"id empty", "new", Json{{"id", ""}}, "cannot be empty"},
      {"id taken", "new", Json{{"id", "t"}}, "exists already"},
      {"icon unknown", "new", Json{{"icon", 777}}, "no image with id 777"},
      {"menu an item", "new", Json{{"menu", item}}, "not a menu or submenu"},
      {"tooltip a bool", "new", Json{{"tooltip", true}}, "must be a string"},
      {"menu_on_left_click text", "new", Json{{"menu_on_left_click", "yes"}}, "true or false"},
      {"get_by_id without id", "get_by_id", Json::object(), "missing argument \"id\""},
      {"remove_by_id unknown", "remove_by_id", Json{{"id", "nope"}}, "no tray item"},
      {"rid of a menu item", "set_title", Json{{"rid", item}, {"title", "x"}}, "no tray item"},
      {"rid missing", "set_visible", Json{{"visible", true}}, "missing argument \"rid\""},
      {"visible missing", "set_visible", Json{{"rid", rid}}, "missing argument \"visible\""},
      {"as_template missing", "set_icon_as_template", Json{{"rid", rid}}, "\"as_template\""},
      {"icon wrong", "set_icon_with_as_template",
       Json{{"rid", rid}, {"icon", "x"}, {"as_template", false}}, "must be a whole number"},
      {"on_left missing", "set_show_menu_on_left_click", Json{{"rid", rid}}, "\"on_left\""},
      {"path a number", "set_temp_dir_path", Json{{"rid", rid}, {"path", 1}}, "must be a string"},
      {"tooltip a number", "set_tooltip", Json{{"rid", rid}, {"tooltip", 1}}, "must be a string"},
      {"menu unknown", "set_menu", Json{{"rid", rid}, {"menu", 4242}}, "4242"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = tray(c.command, c.args);
    // A refusal has to come at once, without waiting for the backend.
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->has_value()) << answer->value().dump();
    EXPECT_NE(answer->error().message.find(c.error_contains), std::string::npos)
        << answer->error().message;
  }
  // Refused calls changed nothing the icon was told.
  EXPECT_TRUE(backend.records.at(0)->updates.empty());
}

// First checks that the options given at creation reach the backend in one state, then changes
// them one by one and reads the state the icon is told after each.
TEST_F(TrayCommandsTest, NewTakesItsOptionsAndSettersUpdateTheIcon) {
  const Json image = ok("image", "new", Json{{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 4}}});
  const Json menu = ok("menu", "new", Json{{"kind", "Menu"}});
  const Json made = ok("tray", "new",
                       Json{{"icon", image},
                            {"menu", menu["rid"]},
                            {"tooltip", "Halvora"},
                            {"title", "T"},
                            {"menu_on_left_click", false}});
  // No id was passed, so one was generated.
  EXPECT_EQ(made["id"], "tray-1");
  // This refers into the created list. It stays valid because no further item is created in this
  // test, which could make the list reallocate.
  const TrayState& state = backend.created.at(0);
  // The backend gets the image itself and not its resource id, so it needs no access to the table
  // to draw it.
  EXPECT_EQ(state.icon->data().rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(state.menu->rid, menu["rid"].get<ResourceId>());
  EXPECT_EQ(state.tooltip, "Halvora");
  EXPECT_EQ(state.title, "T");
  EXPECT_FALSE(state.menu_on_left_click);

  const Json rid = made["rid"];
  struct Case {
    const char* command;
    Json args;
    // Checks only the field that the command is about, in the latest state the icon received.
    std::function<bool(const TrayState&)> shows;
  };
  // The rows build on each other, so their order matters. set_icon clears the icon before
  // set_icon_with_as_template sets it again, and that row turns the template flag on before
  // set_icon_as_template turns it off. In another order a check could pass without its command
  // having done anything.
  const std::vector<Case> cases = {
      {"set_title", Json{{"title", "New"}}, [](const TrayState& s) { return s.title == "New"; }},
      {"set_tooltip", Json{{"tooltip", nullptr}},
       [](const TrayState& s) { return s.tooltip.empty(); }},
      {"set_visible", Json{{"visible", false}}, [](const TrayState& s) { return !s.visible; }},
      {"set_icon", Json{{"icon", nullptr}}, [](const TrayState& s) { return s.icon == nullptr; }},
      {"set_icon_with_as_template", Json{{"icon", image}, {"as_template", true}},
       [](const TrayState& s) { return s.icon != nullptr && s.icon_as_template; }},
      {"set_icon_as_template", Json{{"as_template", false}},
       [](const TrayState& s) { return !s.icon_as_template; }},
      {"set_menu", Json{{"menu", nullptr}}, [](const TrayState& s) { return s.menu == nullptr; }},
      {"set_show_menu_on_left_click", Json{{"on_left", true}},
       [](const TrayState& s) { return s.menu_on_left_click; }},
      {"set_temp_dir_path", Json{{"path", "/tmp/x"}},
       [](const TrayState& s) { return s.temp_dir_path == "/tmp/x"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Json args = c.args;
    // All rows act on the same item, so the rid is added here and left out of the rows.
    args["rid"] = rid;
    EXPECT_EQ(ok("tray", c.command, args), Json());
    ASSERT_FALSE(backend.records[0]->updates.empty());
    // Each update carries the whole state and not just the change, so reading the last one is
    // enough.
    EXPECT_TRUE(c.shows(backend.records[0]->updates.back()));
  }
}

// An item can be removed by its id or by closing its resource. Either way the icon is destroyed,
// and the id can no longer be found.
TEST_F(TrayCommandsTest, ItemsAreFoundAndRemovedByTheirIds) {
  const Json made = ok("tray", "new", Json{{"id", "a"}});
  // The lookup answers the same object as the creation did, id and rid included.
  EXPECT_EQ(ok("tray", "get_by_id", Json{{"id", "a"}}), made);
  EXPECT_EQ(ok("tray", "remove_by_id", Json{{"id", "a"}}), Json());
  EXPECT_TRUE(backend.records[0]->destroyed);  // the icon left the desktop
  EXPECT_EQ(ok("tray", "get_by_id", Json{{"id", "a"}}), Json());
  // remove_by_id has closed the resource as well, so there is nothing left to close and the result
  // is false.
  EXPECT_FALSE(resources.close(made["rid"].get<ResourceId>()));

  // Closing the resource is removing the item too.
  const Json again = ok("tray", "new", Json{{"id", "a"}});
  EXPECT_TRUE(resources.close(again["rid"].get<ResourceId>()));
  // Index 1, because the second creation made a second icon. That it could take the id "a" again
  // shows that the removal had freed it.
  EXPECT_TRUE(backend.records[1]->destroyed);
  EXPECT_EQ(ok("tray", "get_by_id", Json{{"id", "a"}}), Json());
}

// The id is reserved when the request starts and not when the icon arrives. Otherwise two calls
// made during a slow creation could both get the same id.
TEST_F(TrayCommandsTest, AnIdIsTakenWhileItsCreationIsUnderway) {
  backend.defer = true;
  EXPECT_FALSE(tray("new", Json{{"id", "slow"}}).has_value());  // answered later
  auto second = tray("new", Json{{"id", "slow"}});
  // The second call is answered at once although the backend defers, so the refusal comes before
  // the backend is asked.
  ASSERT_TRUE(second && !*second);
  EXPECT_NE(second->error().message.find("exists already"), std::string::npos);
}

// The test calls the callbacks that the backend was given and reads what arrives in the event log.
// It then changes menus by command to see which changes the icon is told of.
TEST_F(TrayCommandsTest, ClicksAndMenuChoicesBecomeEvents) {
  const Json menu =
      ok("menu", "new",
         Json{{"kind", "Menu"},
              {"options", {{"items", {{{"kind", "Check"}, {"id", "mute"}, {"text", "Mute"}}}}}}});
  const Json made = ok("tray", "new", Json{{"id", "t"}, {"menu", menu["rid"]}});
  ASSERT_EQ(backend.events.size(), 1u);
  backend.events[0].click(TrayClick{"Left", 10, 20});
  // The item was created along with its menu, so its node is fetched from the table to learn its
  // rid.
  auto node = resources.get<MenuNode>(menu["rid"].get<ResourceId>())->items.at(0);
  // Choosing a check item flips it. It starts unchecked, so the event carries checked as true, the
  // state after the choice.
  backend.events[0].menu_item(node);
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0].first, "halvora:tray");
  // Both the id and the rid are sent, so a page can match the click to its item by either one.
  EXPECT_EQ(log.events[0].second, (Json{{"id", "t"},
                                        {"rid", made["rid"]},
                                        {"button", "Left"},
                                        {"position", {{"x", 10}, {"y", 20}}}}));
  EXPECT_EQ(log.events[1].first, "halvora:menu");
  EXPECT_EQ(log.events[1].second, (Json{{"id", "mute"}, {"rid", node->rid}, {"checked", true}}));
  // The check flipped inside the tray's menu: the icon hears of it.
  EXPECT_GE(backend.records[0]->menu_changes, 1);
  // The flip above is only known to cause at least one notice, so the exact count for set_text is
  // taken from here.
  const int before = backend.records[0]->menu_changes;
  ok("menu", "set_text", Json{{"rid", node->rid}, {"text", "Sessiz"}});
  EXPECT_EQ(backend.records[0]->menu_changes, before + 1);
  // A menu the tray does not show is none of its business.
  const Json other =
      ok("menu", "new",
         Json{{"kind", "Menu"}, {"options", {{"items", {{{"kind", "MenuItem"}, {"text", "o"}}}}}}});
  // Same kind of change on a menu that no tray item shows. The count must stay where it was.
  ok("menu", "set_enabled",
     Json{{"rid", resources.get<MenuNode>(other["rid"].get<ResourceId>())->items.at(0)->rid},
          {"enabled", false}});
  EXPECT_EQ(backend.records[0]->menu_changes, before + 1);
}

// Builds a menu through MenuStore and compares the tree that dbusmenu_layout makes of it, property
// by property. No bus or desktop is needed, as the layout is plain data.
TEST(DbusMenuLayout, DescribesItemsAsTheProtocolNamesThem) {
  ResourceTable resources;
  MenuChanges changes;
  MenuStore store(resources, changes);
  auto menu = store.create(
      MenuKind::menu,
      Json{{"items",
            {{{"kind", "MenuItem"}, {"text", "Save_As"}, {"accelerator", "CmdOrCtrl+Shift+S"}},
             {{"kind", "Predefined"}, {"item", "Separator"}},
             {{"kind", "Check"}, {"text", "Mute"}, {"checked", true}, {"enabled", false}},
             {{"kind", "Submenu"},
              {"text", "More"},
              {"items", {{{"kind", "Predefined"}, {"item", "Quit"}}}}}}}});
  ASSERT_TRUE(menu) << menu.error().message;
  const auto& items = (*menu)->items;
  // A depth of -1 asks for the whole tree.
  const DbusMenuItem layout = dbusmenu_layout(menu->get(), -1);
  // The root is always 0 in the protocol, whatever resource id the menu has.
  EXPECT_EQ(layout.id, 0);
  EXPECT_EQ(std::get<std::string>(layout.properties.at("children-display")), "submenu");
  ASSERT_EQ(layout.children.size(), 4u);

  const DbusMenuItem& save = layout.children[0];
  // The other items use their resource ids, narrowed to the signed 32-bit ids of the protocol.
  // This is what lets dbusmenu_find lead from an id back to the node.
  EXPECT_EQ(save.id, static_cast<std::int32_t>(items[0]->rid));
  // A single underscore in a dbusmenu label marks the access key, so a literal one has to be
  // doubled: "Save_As" becomes "Save__As".
  EXPECT_EQ(std::get<std::string>(save.properties.at("label")), "Save__As");
  EXPECT_TRUE(std::get<bool>(save.properties.at("enabled")));
  // A list of key combinations, each a list of keys. "CmdOrCtrl+Shift+S" gives one combination, in
  // which CmdOrCtrl becomes Control and the letter is written in lower case.
  EXPECT_EQ(std::get<std::vector<std::vector<std::string>>>(save.properties.at("shortcut")),
            (std::vector<std::vector<std::string>>{{"Control", "Shift", "s"}}));

  EXPECT_EQ(std::get<std::string>(layout.children[1].properties.at("type")), "separator");
  EXPECT_FALSE(layout.children[1].properties.contains("label"));

  const DbusMenuItem& mute = layout.children[2];
  EXPECT_EQ(std::get<std::string>(mute.properties.at("toggle-type")), "checkmark");
  // The state is a number in the protocol, 1 for checked, while enabled is a boolean.
  EXPECT_EQ(std::get<std::int32_t>(mute.properties.at("toggle-state")), 1);
  EXPECT_FALSE(std::get<bool>(mute.properties.at("enabled")));

  const DbusMenuItem& more = layout.children[3];
  EXPECT_EQ(std::get<std::string>(more.properties.at("children-display")), "submenu");
  ASSERT_EQ(more.children.size(), 1u);
  // This predefined item was given no text, so the label comes from its kind.
  EXPECT_EQ(std::get<std::string>(more.children[0].properties.at("label")), "Quit");

  // Depth 1: the root's children without theirs.
  EXPECT_TRUE(dbusmenu_layout(menu->get(), 1).children[3].children.empty());
  // At depth 0 the root stands alone; a null menu gives an empty root even at full depth.
  EXPECT_TRUE(dbusmenu_layout(menu->get(), 0).children.empty());
  EXPECT_TRUE(dbusmenu_layout(nullptr, -1).children.empty());

  // Items are found by their ids, and 0 is the root.
  EXPECT_EQ(dbusmenu_find(*menu, 0), *menu);
  // The search goes into submenus: this is the Quit item inside More.
  EXPECT_EQ(dbusmenu_find(*menu, static_cast<std::int32_t>(items[3]->items[0]->rid)),
            items[3]->items[0]);
  // Ids come from the other side of the bus, so an unknown or negative one has to give null and
  // not a failure.
  EXPECT_EQ(dbusmenu_find(*menu, 9999), nullptr);
  EXPECT_EQ(dbusmenu_find(*menu, -5), nullptr);
}

// An icon item without an image must leave the property out altogether and not send empty data.
TEST(DbusMenuLayout, IconItemsCarryTheirIconAsPng) {
  ResourceTable resources;
  // One opaque red pixel, added straight to the table so that the menu can name it by its id.
  const ResourceId image =
      *resources.add(std::make_shared<Image>(ImageData{1, 1, {255, 0, 0, 255}}));
  MenuChanges changes;
  MenuStore store(resources, changes);
  auto menu =
      store.create(MenuKind::menu, Json{{"items",
                                         {{{"kind", "Icon"}, {"text", "Red"}, {"icon", image}},
                                          {{"kind", "Icon"}, {"text", "None"}}}}});
  ASSERT_TRUE(menu) << menu.error().message;
  const DbusMenuItem layout = dbusmenu_layout(menu->get(), -1);
  // Compared with the encoder's own output for the same pixels, so the test does not depend on the
  // exact bytes of the PNG.
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(layout.children[0].properties.at("icon-data")),
            encode_png(resources.get<Image>(image)->data()));
  EXPECT_FALSE(layout.children[1].properties.contains("icon-data"));
}

// The input is R, G, B, A per pixel and the output A, R, G, B, so the last byte of each four moves
// to the front: 11 22 33 44 becomes 44 11 22 33. Two pixels show that the step repeats and the
// order of the pixels stays.
TEST(TrayPixmap, IsArgbInNetworkOrder) {
  const ImageData image{2, 1, {0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xdd}};
  EXPECT_EQ(to_argb32_network(image),
            (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0xdd, 0xaa, 0xbb, 0xcc}));
}

}  // namespace
}  // namespace halvora::shell::commands
