// The menu commands over a recording backend: the menu model kept as resources, the
// argument decoding of every command, what the backend is asked to show, and the
// events that chosen items become.

#include <gtest/gtest.h>

#include "command_test_util.h"
#include "commands/image_commands.h"
#include "commands/menu_commands.h"
#include "commands/service_commands.h"
#include "idle_backends.h"

namespace halvora::shell::commands {
namespace {

using testing::call;
using testing::EventLog;
using testing::expect_every_granted_command;

// Sends menu requests through a command table and checks the JSON answers, the resource table and
// what a recording backend was asked to do. A request goes from call() through the argument
// decoding to the menu nodes, and for popups and menu bars on to the backend. The way back starts
// at the handler the backend keeps: running it plays a user's choice, which ends in the event log.
// The fixture sets all of this up afresh for each test, so a resource id means something only
// inside the test that made it.
class RecordingMenuBackend final : public MenuBackend {
 public:
  void on_activate(Activate handler) override { activate = std::move(handler); }
  // "main" is the one window that exists here. A request for another is refused before it is
  // recorded, so popups lists accepted requests only.
  Result<> popup(std::shared_ptr<MenuNode> menu, std::string_view window,
                 std::optional<PagePoint> at) override {
    if (window != "main") return fail("no window labelled '" + std::string(window) + "'");
    popups.push_back({menu, std::string(window), at});
    return {};
  }
  Result<> show_menu_bars(std::shared_ptr<const MenuBars> shown,
                          std::optional<std::string_view> window) override {
    // No window at all is accepted, since a menu bar may be set for the whole application; only a
    // label that is given gets compared. The refusal comes before bars and bar_changes are
    // touched.
    if (window && *window != "main")
      return fail("no window labelled '" + std::string(*window) + "'");
    bars = std::move(shown);
    ++bar_changes;
    return {};
  }
  void run_predefined(StandardItem item) override { predefined.push_back(item); }

  struct Popup {
    // Shares ownership of the node, so a recorded popup stays readable whatever happens to the
    // resource table afterwards.
    std::shared_ptr<MenuNode> menu;
    std::string window;
    std::optional<PagePoint> at;
  };
  Activate activate;
  std::vector<Popup> popups;
  // The menu bars as last accepted, null until the first change. Each change replaces the pointer,
  // so tests read the application's menu and the windows' menus from one object.
  std::shared_ptr<const MenuBars> bars;
  int bar_changes = 0;
  std::vector<StandardItem> predefined;
};

class MenuCommandsTest : public ::testing::Test {
 protected:
  // Menus and images get the same resource table, which is how an Icon item can name an image by
  // its id.
  MenuCommandsTest() {
    add_menu_commands(table, resources, changes, backend, log.emitter(), "Halvora");
    add_image_commands(table, resources, images, {});
  }

  // The answer of "plugin:menu|<name>", which must succeed.
  Json ok(std::string_view name, const Json& args) {
    auto answer = call(table, "plugin:menu|" + std::string(name), args);
    if (!answer) {
      ADD_FAILURE() << name << " " << args.dump() << ": " << answer.error().message;
      return Json("failed");
    }
    return *answer;
  }
  // The error text of "plugin:menu|<name>", which must fail.
  std::string error(std::string_view name, const Json& args) {
    auto answer = call(table, "plugin:menu|" + std::string(name), args);
    if (answer) {
      ADD_FAILURE() << name << " " << args.dump() << " did not fail";
      return "";
    }
    return answer.error().message;
  }
  // Creates a node with the "new" command and keeps only its rid. The creation has to succeed: on
  // failure ok() answers a plain text, which has no rid to read.
  ResourceId make(const char* kind, Json options = Json::object()) {
    return ok("new", Json{{"kind", kind}, {"options", std::move(options)}})["rid"]
        .get<ResourceId>();
  }

  testing::NoDecoder images;
  // Declared before the table and the resources, so it is destroyed after both; the commands in
  // the table were registered with it.
  MenuChanges changes;
  CommandTable table;
  ResourceTable resources;
  RecordingMenuBackend backend;
  EventLog log;
};

// Every menu command the capability grants pages is in the table.
TEST_F(MenuCommandsTest, RegistersEveryGrantedMenuCommand) {
  expect_every_granted_command(table, "menu");
}

// Each row is one request that must fail. The menu, item and check item made first supply valid
// ids, so a row about a wrong kind or a missing argument does not fail merely because its rid is
// unknown.
TEST_F(MenuCommandsTest, RefusesMalformedArguments) {
  const ResourceId menu = make("Menu");
  const ResourceId item = make("MenuItem", {{"text", "Open"}});
  const ResourceId check = make("Check", {{"text", "Wrap"}});
  struct Case {
    const char* name;
    const char* command;
    Json args;
    // A part of the message, not all of it, so the wording around it may change.
    const char* error_contains;
  };
  // The ids made above are copied into the rows, so the nodes must exist before the table is
  // built. A bad rid fails in two ways: "1" is not a number, while 0 and 1e20 are numbers but not
  // resource ids. The set_icon row passes null as its icon and is refused for the kind of the
  // item. The last row shows that a macOS command still checks its arguments.
  const std::vector<Case> cases = {
      {"kind missing", "new", Json::object(), "missing argument \"kind\""},
      {"kind unknown", "new", Json{{"kind", "Radio"}}, "unknown menu item kind 'Radio'"},
      {"options not an object", "new", Json{{"kind", "MenuItem"}, {"options", 3}}, "object"},
      {"text a number", "new", Json{{"kind", "MenuItem"}, {"options", {{"text", 1}}}},
       "\"text\" must be a string"},
      {"enabled text", "new", Json{{"kind", "MenuItem"}, {"options", {{"enabled", "yes"}}}},
       "true or false"},
      {"checked on a normal item", "new",
       Json{{"kind", "MenuItem"}, {"options", {{"checked", true}}}}, "only check items"},
      {"icon on a normal item", "new", Json{{"kind", "MenuItem"}, {"options", {{"icon", 1}}}},
       "only icon items"},
      {"icon unknown", "new", Json{{"kind", "Icon"}, {"options", {{"icon", 999}}}},
       "no image with id 999"},
      {"predefined without item", "new", Json{{"kind", "Predefined"}}, "missing argument \"item\""},
      {"predefined unknown", "new",
       Json{{"kind", "Predefined"}, {"options", {{"item", "Explode"}}}}, "unknown predefined"},
      {"submenu without text", "new", Json{{"kind", "Submenu"}}, "needs a text"},
      {"items on an item", "new",
       Json{{"kind", "MenuItem"}, {"options", {{"items", Json::array()}}}}, "only menus"},
      {"items not an array", "new", Json{{"kind", "Menu"}, {"options", {{"items", 1}}}},
       "\"items\" must be an array"},
      {"item kind missing", "new",
       Json{{"kind", "Menu"}, {"options", {{"items", {Json::object()}}}}},
       "missing argument \"kind\""},
      {"a menu as an item", "new",
       Json{{"kind", "Menu"}, {"options", {{"items", {{{"kind", "Menu"}}}}}}}, "use a submenu"},
      {"item id unknown", "append", Json{{"rid", menu}, {"items", {12345}}}, "12345"},
      {"append without items", "append", Json{{"rid", menu}}, "missing argument \"items\""},
      {"append to an item", "append", Json{{"rid", item}, {"items", Json::array()}},
       "not a menu or submenu"},
      {"rid text", "items", Json{{"rid", "1"}}, "must be a whole number"},
      {"rid zero", "items", Json{{"rid", 0}}, "must be a resource id"},
      {"rid too big", "items", Json{{"rid", 1e20}}, "must be a resource id"},
      {"insert without position", "insert", Json{{"rid", menu}, {"items", Json::array()}},
       "missing argument \"position\""},
      {"insert at -1", "insert", Json{{"rid", menu}, {"items", Json::array()}, {"position", -1}},
       "out of range"},
      {"remove_at without position", "remove_at", Json{{"rid", menu}},
       "missing argument \"position\""},
      {"remove without item", "remove", Json{{"rid", menu}}, "missing argument \"item\""},
      {"remove an item not there", "remove", Json{{"rid", menu}, {"item", item}}, "is not in menu"},
      {"get without id", "get", Json{{"rid", menu}}, "missing argument \"id\""},
      {"text of a menu", "text", Json{{"rid", menu}}, "a menu has no such property"},
      {"set_text without text", "set_text", Json{{"rid", item}}, "missing argument \"text\""},
      {"set_enabled text", "set_enabled", Json{{"rid", item}, {"enabled", "no"}}, "true or false"},
      {"is_checked of a normal item", "is_checked", Json{{"rid", item}}, "not a check item"},
      {"set_checked without checked", "set_checked", Json{{"rid", check}},
       "missing argument \"checked\""},
      {"set_accelerator number", "set_accelerator", Json{{"rid", item}, {"accelerator", 5}},
       "must be a string"},
      {"set_icon on a normal item", "set_icon", Json{{"rid", item}, {"icon", Json()}},
       "not an icon item"},
      {"popup of an item", "popup", Json{{"rid", item}}, "not a menu or submenu"},
      {"popup at a text", "popup", Json{{"rid", menu}, {"at", "here"}}, "\"at\" must be {x, y}"},
      {"popup at without y", "popup", Json{{"rid", menu}, {"at", {{"x", 1}}}}, "\"at\" must be"},
      {"popup at NaN-like", "popup", Json{{"rid", menu}, {"at", {{"x", "1"}, {"y", 2}}}},
       "must be a number"},
      {"popup in another window", "popup", Json{{"rid", menu}, {"window", "other"}},
       "no window labelled 'other'"},
      {"menu bar of an item", "set_as_app_menu", Json{{"rid", item}}, "not a menu or submenu"},
      {"macOS only, no rid", "set_as_help_menu_for_nsapp", Json::object(),
       "missing argument \"rid\""},
  };
  for (const Case& c : cases) {
    // All rows pass through the same two checks, so the trace is what tells which one failed.
    SCOPED_TRACE(c.name);
    const std::string message = error(c.command, c.args);
    EXPECT_NE(message.find(c.error_contains), std::string::npos) << message;
  }
  // No refused request may leave a mark on the backend, including the popup for the window
  // "other".
  EXPECT_TRUE(backend.popups.empty());
  EXPECT_EQ(backend.bar_changes, 0);
}

// Follows one tree through every kind of edit. The steps build on each other: the positions and
// sizes expected further down depend on all the edits before them.
TEST_F(MenuCommandsTest, BuildsAndEditsATree) {
  const ResourceId file = make("Submenu", {{"text", "File"}, {"id", "file"}});
  // A list of items may mix the id of an existing node with descriptions of new ones. In a
  // description the options stand beside "kind", while "new" itself takes them under "options".
  const Json items_of_bar =
      Json::array({Json(file), Json{{"kind", "MenuItem"}, {"id", "open"}, {"text", "Open"}},
                   Json{{"kind", "Predefined"}, {"item", "Separator"}}});
  const Json bar = ok("new", Json{{"kind", "Menu"}, {"options", Json{{"items", items_of_bar}}}});
  const ResourceId root = bar["rid"].get<ResourceId>();
  EXPECT_EQ(bar["id"], std::to_string(root));  // no id given: the rid as text

  Json items = ok("items", Json{{"rid", root}});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["id"], "file");
  EXPECT_EQ(items[0]["kind"], "Submenu");
  EXPECT_EQ(items[1]["text"], "Open");
  EXPECT_EQ(items[2]["item"], "Separator");

  // Both are made outside any menu first, and enter the File submenu by id.
  const ResourceId save = make("MenuItem", {{"id", "save"}, {"text", "Save"}});
  const ResourceId quit = make("Predefined", {{"item", "Quit"}});
  // The submenu grows from [save] to [quit, save], and inserting at 1 then gives [quit, wrap,
  // save].
  ok("append", Json{{"rid", file}, {"items", {save}}});
  ok("prepend", Json{{"rid", file}, {"items", {quit}}});
  ok("insert", Json{{"rid", file},
                    {"items", {{{"kind", "Check"}, {"id", "wrap"}, {"text", "Wrap"}}}},
                    {"position", 1}});
  items = ok("items", Json{{"rid", file}});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["text"], "Quit");  // a predefined item's own label
  EXPECT_EQ(items[1]["id"], "wrap");
  EXPECT_EQ(items[2]["id"], "save");

  // get finds items at any depth, by the page's id.
  EXPECT_EQ(ok("get", Json{{"rid", root}, {"id", "save"}})["rid"], save);
  // An id that no item has is answered with null, not with an error.
  EXPECT_EQ(ok("get", Json{{"rid", root}, {"id", "nothing"}}), Json());

  ok("set_text", Json{{"rid", save}, {"text", "Save As"}});
  EXPECT_EQ(ok("text", Json{{"rid", save}}), "Save As");
  // The item was made without "enabled", so this is the default.
  EXPECT_EQ(ok("is_enabled", Json{{"rid", save}}), true);
  ok("set_enabled", Json{{"rid", save}, {"enabled", false}});
  EXPECT_EQ(ok("is_enabled", Json{{"rid", save}}), false);
  // The insert command made this item from a description, so its rid has to be looked up by the
  // page's id.
  const ResourceId wrap = ok("get", Json{{"rid", root}, {"id", "wrap"}})["rid"].get<ResourceId>();
  EXPECT_EQ(ok("is_checked", Json{{"rid", wrap}}), false);
  ok("set_checked", Json{{"rid", wrap}, {"checked", true}});
  EXPECT_EQ(ok("is_checked", Json{{"rid", wrap}}), true);
  ok("set_accelerator", Json{{"rid", save}, {"accelerator", "CmdOrCtrl+S"}});
  // Read back through get, since a node's description carries its accelerator.
  EXPECT_EQ(ok("get", Json{{"rid", root}, {"id", "save"}})["accelerator"], "CmdOrCtrl+S");
  // Null takes the accelerator away, and the description then lacks the key altogether instead of
  // holding a null.
  ok("set_accelerator", Json{{"rid", save}, {"accelerator", nullptr}});
  EXPECT_FALSE(ok("get", Json{{"rid", root}, {"id", "save"}}).contains("accelerator"));

  // remove_at answers what it took out; past the end there is nothing.
  EXPECT_EQ(ok("remove_at", Json{{"rid", file}, {"position", 0}})["rid"], quit);
  // Two items are left after quit was taken out, so position 7 is past the end and the answer is
  // null. Compare insert, which refuses a position of -1 as out of range.
  EXPECT_EQ(ok("remove_at", Json{{"rid", file}, {"position", 7}}), Json());
  // With quit gone already, removing save leaves only wrap.
  ok("remove", Json{{"rid", file}, {"item", save}});
  EXPECT_EQ(ok("items", Json{{"rid", file}}).size(), 1u);
  // A removed item can go into another menu.
  ok("append", Json{{"rid", root}, {"items", {save}}});
  // The submenu, Open and the separator, plus save, which remove had released.
  EXPECT_EQ(ok("items", Json{{"rid", root}}).size(), 4u);
}

// Two rules keep each menu a tree: no menu may end up below itself, and no item may stand in two
// places.
TEST_F(MenuCommandsTest, KeepsMenusTrees) {
  const ResourceId a = make("Submenu", {{"text", "A"}});
  const ResourceId b = make("Submenu", {{"text", "B"}});
  const ResourceId item = make("MenuItem", {{"text", "x"}});
  ok("append", Json{{"rid", a}, {"items", {b}}});
  // b is already inside a, so putting a into b would close a loop. Appending a to itself, next, is
  // the shortest such loop.
  EXPECT_NE(error("append", Json{{"rid", b}, {"items", {a}}}).find("cannot contain itself"),
            std::string::npos);
  EXPECT_NE(error("append", Json{{"rid", a}, {"items", {a}}}).find("cannot contain itself"),
            std::string::npos);
  ok("append", Json{{"rid", a}, {"items", {item}}});
  // An item stands in one menu at a time, so no walk can blow up over shared branches.
  EXPECT_NE(error("append", Json{{"rid", b}, {"items", {item}}}).find("in a menu already"),
            std::string::npos);
  const ResourceId twice = make("MenuItem", {{"text", "twice"}});
  // The item is in no menu before this call; it is refused because the same id comes twice in one
  // request.
  EXPECT_NE(error("append", Json{{"rid", b}, {"items", {twice, twice}}}).find("in a menu already"),
            std::string::npos);
  // The request with the repeated id left nothing behind, not even its first mention.
  EXPECT_EQ(ok("items", Json{{"rid", b}}).size(), 0u);
}

TEST_F(MenuCommandsTest, BoundsTheDepthOfMenus) {
  // A chain of submenus built one level at a time, each appended below the last.
  ResourceId top = make("Submenu", {{"text", "0"}});
  ResourceId deepest = top;
  // Counts the top submenu as well, hence 1 before anything is appended.
  int levels = 1;
  std::string failure;
  // Ends at the first refusal. The bound of 40 only keeps the loop finite: if nothing were
  // refused, failure would stay empty and the check on its text would fail.
  for (int i = 1; i < 40 && failure.empty(); ++i) {
    const ResourceId next = make("Submenu", {{"text", std::to_string(i)}});
    auto answer = call(table, "plugin:menu|append", Json{{"rid", deepest}, {"items", {next}}});
    if (answer) {
      // Moves down only after a successful append, so it is the lowest submenu that really hangs
      // in the chain under top.
      deepest = next;
      ++levels;
    } else {
      failure = answer.error().message;
    }
  }
  // An upper bound, not an exact count: a stricter limit would pass too, as long as some append
  // was refused.
  EXPECT_LE(levels, MAX_MENU_DEPTH + 1);
  EXPECT_NE(failure.find("nested too deeply"), std::string::npos) << failure;
  // Nor can a deep branch be hung below another deep one.
  const ResourceId other = make("Submenu", {{"text", "other"}});
  const ResourceId leaf = make("Submenu", {{"text", "leaf"}});
  ok("append", Json{{"rid", other}, {"items", {leaf}}});
  // Only one link is added here, and leaf is just one level below other. The refusal must
  // therefore count the height of the branch being hung, top with its whole chain, together with
  // the depth of the place it goes to.
  const std::string message = error("append", Json{{"rid", leaf}, {"items", {top}}});
  EXPECT_NE(message.find("nested too deeply"), std::string::npos) << message;
}

// Two good items, one of them a submenu, stand before the bad one. Whatever was added to the
// resource table for them must be gone again, along with the menu, so the size is compared with
// that before the request.
TEST_F(MenuCommandsTest, FailedCreationKeepsNothing) {
  const std::size_t before = resources.size();
  error("new", Json{{"kind", "Menu"},
                    {"options",
                     {{"items",
                       {{{"kind", "MenuItem"}, {"text", "fine"}},
                        {{"kind", "Submenu"}, {"text", "fine too"}, {"items", Json::array()}},
                        {{"kind", "Predefined"}, {"item", "Nonsense"}}}}}}});
  EXPECT_EQ(resources.size(), before);
}

TEST_F(MenuCommandsTest, ClosingAMenuClosesTheItemsItHolds) {
  // The close command belongs to another group, so it gets a table of its own, but over the
  // fixture's resources: it closes the very nodes the menu commands made.
  CommandTable close_table;
  add_resources_commands(close_table, resources);
  const ResourceId kept = make("MenuItem", {{"text", "taken out before"}});
  // Put into the resource table directly, without a command; the Icon item below refers to it by
  // id.
  const ResourceId icon_image =
      *resources.add(std::make_shared<Image>(ImageData{1, 1, {0, 0, 0, 255}}));
  const Json made = ok("new", Json{{"kind", "Menu"},
                                   {"options",
                                    {{"items",
                                      {{{"kind", "MenuItem"}, {"text", "a"}},
                                       {{"kind", "Icon"}, {"text", "i"}, {"icon", icon_image}},
                                       {{"kind", "Submenu"},
                                        {"text", "s"},
                                        {"items", {{{"kind", "Check"}, {"text", "c"}}}}}}}}}});
  const ResourceId menu = made["rid"].get<ResourceId>();
  // Going in and out again must leave no tie: what counts at closing is what the menu holds then.
  ok("append", {{"rid", menu}, {"items", {kept}}});
  ok("remove", {{"rid", menu}, {"item", kept}});
  const std::size_t before = resources.size();  // kept, image, menu and its 4 items
  auto closed = call(close_table, "plugin:resources|close", {{"rid", menu}});
  ASSERT_TRUE(closed);
  // The five are the menu, its items "a", "i" and "s", and "c" inside the submenu, so closing
  // reaches every level. Of seven resources two remain: kept and the image.
  EXPECT_EQ(resources.size(), before - 5);
  EXPECT_NE(resources.get<MenuNode>(kept), nullptr);     // not in the menu any more: the page's
  EXPECT_NE(resources.get<Image>(icon_image), nullptr);  // an icon is not an item
}

// The older item goes by id into a submenu that is new in the same request, and the second entry
// then fails. Undoing the new submenu must not work like closing a menu, which would take the
// older item along.
TEST_F(MenuCommandsTest, AFailedAppendDoesNotCloseItemsThatWereThereBefore) {
  const ResourceId menu = make("Menu");
  const ResourceId older = make("MenuItem", {{"text", "older"}});
  error("append", {{"rid", menu},
                   {"items",
                    {{{"kind", "Submenu"}, {"text", "new"}, {"items", {older}}},
                     {{"kind", "Predefined"}, {"item", "Nonsense"}}}}});
  EXPECT_NE(resources.get<MenuNode>(older), nullptr);
}

// Asks for the same menu twice, first at a point and then without one, and reads both records in
// that order.
TEST_F(MenuCommandsTest, PopupAtAPagePoint) {
  const ResourceId menu = make("Menu", {{"items", {{{"kind", "MenuItem"}, {"text", "x"}}}}});
  EXPECT_EQ(ok("popup", Json{{"rid", menu}, {"at", {{"x", 120.5}, {"y", 40}}}}), Json());
  ok("popup", Json{{"rid", menu}});
  ASSERT_EQ(backend.popups.size(), 2u);
  EXPECT_EQ(backend.popups[0].menu->rid, menu);
  EXPECT_EQ(backend.popups[0].window, "main");  // the caller's window
  ASSERT_TRUE(backend.popups[0].at.has_value());
  // The fraction must survive; the whole number 40 for y is accepted as a coordinate too.
  EXPECT_DOUBLE_EQ(backend.popups[0].at->x, 120.5);
  EXPECT_DOUBLE_EQ(backend.popups[0].at->y, 40);
  EXPECT_FALSE(backend.popups[1].at.has_value());  // where the pointer is
}

// Each setting command answers the menu shown until then, so a page can put it back. The steps run
// in a fixed order, since each answer depends on the one before.
TEST_F(MenuCommandsTest, MenuBarsAnswerWhatTheyReplace) {
  const Json first = ok("create_default", Json::object());
  const ResourceId second = make("Menu");
  // Null, because the application had no menu yet.
  EXPECT_EQ(ok("set_as_app_menu", Json{{"rid", first["rid"]}}), Json());
  EXPECT_EQ(backend.bars->app_menu()->rid, first["rid"].get<ResourceId>());
  // The window had no bar of its own and was showing the application's menu, so that is what the
  // answer names.
  EXPECT_EQ(ok("set_as_window_menu", Json{{"rid", second}}), first);
  ASSERT_EQ(backend.bars->window_menus().size(), 1u);
  EXPECT_EQ(backend.bars->window_menus().begin()->first, "main");
  EXPECT_EQ(backend.bars->window_menus().begin()->second->rid, second);
  // Refused for a window that is not there, and nothing changes.
  EXPECT_NE(error("set_as_window_menu", Json{{"rid", second}, {"window", "gone"}}), "");
  // Two accepted changes so far, the application's menu and the window's; the refused one is not
  // counted.
  EXPECT_EQ(backend.bar_changes, 2);
  // The menu was made without an id, so its id is its rid as text and the whole answer can be
  // written down in advance.
  const Json own = {{"rid", second}, {"id", std::to_string(second)}};
  EXPECT_EQ(ok("set_as_window_menu", Json{{"rid", second}}), own);  // its own bar before
  // The answer is the application's previous menu, although the window was showing second.
  EXPECT_EQ(ok("set_as_app_menu", Json{{"rid", second}})["rid"], first["rid"]);
  EXPECT_TRUE(backend.bars->window_menus().empty());  // every window shows the application's
  // macOS only: success, and nothing shown.
  const int changes = backend.bar_changes;
  // The rid is valid, so the commands succeed, but the count of bar changes has to stay as it was.
  EXPECT_EQ(ok("set_as_help_menu_for_nsapp", Json{{"rid", second}}), Json());
  EXPECT_EQ(ok("set_as_windows_menu_for_nsapp", Json{{"rid", second}}), Json());
  EXPECT_EQ(backend.bar_changes, changes);
}

TEST_F(MenuCommandsTest, DefaultMenuHasTheDesktopsSubmenus) {
  const ResourceId bar = ok("create_default", Json::object())["rid"].get<ResourceId>();
  std::vector<std::string> texts;
  for (const Json& item : ok("items", Json{{"rid", bar}})) texts.push_back(item["text"]);
  // Compared as a list, so the order of the submenus matters as well as their names.
  EXPECT_EQ(texts, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
  // Index 4 is Help, the last of the five. The name in its first item is the one the fixture
  // passed when it registered the commands.
  const Json help = ok("items", Json{{"rid", bar}})[4];
  EXPECT_EQ(ok("items", Json{{"rid", help["rid"]}})[0]["text"], "About Halvora");
}

TEST_F(MenuCommandsTest, ChosenItemsBecomeEvents) {
  const ResourceId open = make("MenuItem", {{"id", "open"}, {"text", "Open"}});
  const ResourceId wrap = make("Check", {{"id", "wrap"}, {"text", "Wrap"}});
  const ResourceId off = make("MenuItem", {{"id", "off"}, {"text", "Off"}, {"enabled", false}});
  // The test runs the handler itself from here on, so it stops if none was registered.
  ASSERT_TRUE(backend.activate);
  MenuChanges changes;
  // A second store over the fixture's resources, used only to turn rids into the nodes the handler
  // takes.
  MenuStore store(resources, changes);
  backend.activate(store.node(open).value());
  // Choosing a check item flips it: the first choice turns it on and the second turns it off
  // again.
  backend.activate(store.node(wrap).value());
  backend.activate(store.node(wrap).value());
  backend.activate(store.node(off).value());  // a disabled item reports nothing
  ASSERT_EQ(log.events.size(), 3u);
  EXPECT_EQ(log.events[0].first, "halvora:menu");
  // The whole object is compared, so an event for a normal item must not carry "checked".
  EXPECT_EQ(log.events[0].second, (Json{{"id", "open"}, {"rid", open}}));
  // The event tells the state after the flip, not the one the user saw when choosing.
  EXPECT_EQ(log.events[1].second, (Json{{"id", "wrap"}, {"rid", wrap}, {"checked", true}}));
  EXPECT_EQ(log.events[2].second, (Json{{"id", "wrap"}, {"rid", wrap}, {"checked", false}}));
  // The flip is kept in the node, so the command agrees with the last event.
  EXPECT_EQ(ok("is_checked", Json{{"rid", wrap}}), false);
}

// Each run's menus announce their changes to that run's subscribers only, and a
// subscription may end after the list it was on has gone.
TEST(MenuChanges, BelongToTheirOwnListAndMayOutliveIt) {
  ResourceTable resources;
  MenuChanges told, other;
  // The store is tied to told alone; other stands for the list of a different run.
  MenuStore store(resources, told);
  int heard = 0, overheard = 0;
  // Held in a variable because a subscription lasts only as long as its object.
  auto listening = told.subscribe([&](const MenuNode&) { ++heard; });
  auto elsewhere = other.subscribe([&](const MenuNode&) { ++overheard; });
  auto node = store.create(MenuKind::normal, Json{{"text", "x"}});
  ASSERT_TRUE(node);
  store.changed(**node);
  // One call in all, counting from before the node was created, so creating it was not announced
  // as a change.
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(overheard, 0);

  MenuChanges::Subscription outliving;
  {
    // Destroyed at the end of this block, while outliving still holds a subscription to it.
    MenuChanges gone;
    outliving = gone.subscribe([](const MenuNode&) {});
  }
  outliving = MenuChanges::Subscription();  // ends without the list
}

// A subscriber is told the top menu of the tree, not the node that changed, so it can tell which
// menu to show anew.
TEST_F(MenuCommandsTest, ChangesAreAnnouncedWithTheirRoot) {
  const ResourceId root = make("Menu");
  const ResourceId sub = make("Submenu", {{"text", "S"}});
  const ResourceId item = make("MenuItem", {{"text", "x"}});
  ok("append", Json{{"rid", root}, {"items", {sub}}});
  ok("append", Json{{"rid", sub}, {"items", {item}}});
  std::vector<ResourceId> roots;
  {
    // Subscribed only after the tree is built, so the appends above are not in the list.
    auto subscription = changes.subscribe([&](const MenuNode& r) { roots.push_back(r.rid); });
    // The item is two levels below the root and the submenu one; both changes must climb to the
    // same root.
    ok("set_text", Json{{"rid", item}, {"text", "y"}});
    ok("set_enabled", Json{{"rid", sub}, {"enabled", false}});
  }
  ok("set_text", Json{{"rid", item}, {"text", "z"}});  // after the subscription ended
  EXPECT_EQ(roots, (std::vector<ResourceId>{root, root}));
}

}  // namespace
}  // namespace halvora::shell::commands
