// The application menu: its description, and each command on the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <halvora/config/build_settings.h>
#include <halvora/desktop/constants.h>
#include <halvora/desktop/menu.h>

#include "fake_window_shell.h"

namespace halvora::desktop {
namespace {

using shell::MenuItem;
using shell::StandardItem;
using testing::FakeApp;

using Lines = std::vector<std::string>;

// The identifiers of the menu's custom items, in menu order: the commands it offers.
Lines custom_ids(const shell::Menu& menu) {
  // Identifiers are kept as they come, repeats included, so two menus can be compared in order and
  // an identifier used twice still shows up twice.
  Lines ids;
  for (const shell::Submenu& submenu : menu.submenus) {
    for (const MenuItem& item : submenu.items) {
      if (item.kind == MenuItem::Kind::custom) ids.push_back(item.id);
    }
  }
  return ids;
}

// The menu returned by build_app_menu is held against a freshly made app_menu() on three points:
// the custom identifiers in order, the submenu labels, and the number of items in each submenu.
TEST(BuildAppMenu, InstallsTheMenuDescription) {
  FakeApp app;
  const shell::Result<shell::Menu> menu = build_app_menu(app);
  // Stops here on a failed result, because *menu below may only be read when there is a value.
  ASSERT_TRUE(menu);
  EXPECT_EQ(custom_ids(*menu), custom_ids(app_menu()));
  // The submenu counts must agree before the loop starts: i runs over the built menu but also
  // indexes the description, which would be read past its end if it were shorter.
  ASSERT_EQ(menu->submenus.size(), app_menu().submenus.size());
  for (std::size_t i = 0; i < menu->submenus.size(); ++i) {
    EXPECT_EQ(menu->submenus[i].label, app_menu().submenus[i].label);
    EXPECT_EQ(menu->submenus[i].items.size(), app_menu().submenus[i].items.size());
  }
}

// What the description promises whatever its texts: every item labelled and known once,
// every standard item present once, separators only between items, and labels that end
// in the one character U+2026 rather than in three dots.
TEST(AppMenu, IsWellFormed) {
  const shell::Menu menu = app_menu();
  ASSERT_FALSE(menu.submenus.empty());
  Lines ids = custom_ids(menu);
  // adjacent_find compares neighbours only, so equal identifiers have to be brought together
  // first: b, a, b becomes a, b, b and the pair is found. The list is a copy, so the menu itself
  // keeps its order.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an identifier twice";

  std::map<StandardItem, int> standard_items;
  for (const shell::Submenu& submenu : menu.submenus) {
    SCOPED_TRACE(submenu.label);
    EXPECT_FALSE(submenu.label.empty());
    // front() and back() have no meaning on an empty vector, so an empty submenu ends the test
    // here instead of merely being noted.
    ASSERT_FALSE(submenu.items.empty());
    EXPECT_NE(submenu.items.front().kind, MenuItem::Kind::separator);
    EXPECT_NE(submenu.items.back().kind, MenuItem::Kind::separator);
    for (std::size_t i = 0; i < submenu.items.size(); ++i) {
      const MenuItem& item = submenu.items[i];
      if (item.kind == MenuItem::Kind::separator) {
        EXPECT_NE(submenu.items[i - 1].kind, MenuItem::Kind::separator) << "two separators";
      } else if (item.kind == MenuItem::Kind::standard) {
        // The map creates a count of 0 at the first sight of an item, so the first increment gives
        // 1 and a repeated item gives 2, across all submenus together.
        ++standard_items[item.standard];
      } else {
        EXPECT_FALSE(item.id.empty());
        EXPECT_FALSE(item.label.empty()) << item.id;
        EXPECT_EQ(item.label.find("..."), std::string::npos) << item.label;
      }
    }
  }
  // A listed item that the menu lacks reads as 0 through operator[], so this one comparison with 1
  // catches both a missing item and a doubled one. Items outside the list are counted but not
  // compared.
  for (StandardItem which :
       {StandardItem::about, StandardItem::services, StandardItem::hide, StandardItem::hide_others,
        StandardItem::show_all, StandardItem::quit, StandardItem::close_window, StandardItem::cut,
        StandardItem::copy, StandardItem::paste, StandardItem::select_all}) {
    EXPECT_EQ(standard_items[which], 1) << static_cast<int>(which);
  }
}

// What a command did to the fake.
struct Effects {
  // The order of the fields matters, because the tables below fill them by position: {{}, {}, {},
  // {}, 1} is one reload and nothing else, and {{"window.print()"}, {}, {}, {}} leaves reloads at
  // its default of 0.
  Lines scripts;
  Lines navigations;
  // The values that were asked for, not the state the window ended in: {true} is a single request
  // to enter full screen.
  std::vector<bool> fullscreen_set;
  Lines opened;
  int reloads = 0;
  // Compares all five fields, so an expected value also states what must not have happened.
  friend bool operator==(const Effects&, const Effects&) = default;
};

// GoogleTest finds this overload through the namespace of Effects, so it has to stay in the same
// one. Without it a failed comparison would not show the fields by name.
void PrintTo(const Effects& e, std::ostream* os) {
  *os << "scripts=" << ::testing::PrintToString(e.scripts)
      << " navigations=" << ::testing::PrintToString(e.navigations)
      << " fullscreen_set=" << ::testing::PrintToString(e.fullscreen_set)
      << " opened=" << ::testing::PrintToString(e.opened) << " reloads=" << e.reloads;
}

// Collects the result from three places: the window's web view, the window itself and the app's
// opener. The opener belongs to the app, so opened addresses are reported whichever window is
// passed. On the way it also checks that no script was evaluated with a completion.
Effects effects_of(FakeApp& app, const testing::FakeWindow& window) {
  const auto view = window.fake_view();
  for (const auto& evaluation : view->evaluations()) {
    EXPECT_FALSE(evaluation.with_completion) << evaluation.script;  // no result is read
  }
  return {view->scripts(), view->navigations(), window.set_fullscreen_calls(),
          app.fake_opener().opened(), view->reload_calls()};
}

// Nothing is inserted between the two parts, so rest brings its own leading slash.
std::string app_address(std::string_view rest) {
  return std::string(APP_ORIGIN) + std::string(rest);
}

// Rows with an empty Effects show that the identifier is matched whole and by exact case: "file_",
// "FILE_PRINT" and "file_print " with a trailing space all do nothing, and do it silently. Undo
// and redo differ only in shiftKey.
TEST(HandleMenuEvent, CommandTable) {
  struct Row {
    std::string name;
    std::string id;
    bool fullscreen_before;
    Effects expected;
  };
  const Row rows[] = {
      {"undo",
       "edit_undo",
       false,
       {{"document.dispatchEvent(new "
         "KeyboardEvent('keydown',{key:'z',metaKey:true,shiftKey:false}))"},
        {},
        {},
        {}}},
      {"redo",
       "edit_redo",
       false,
       {{"document.dispatchEvent(new "
         "KeyboardEvent('keydown',{key:'z',metaKey:true,shiftKey:true}))"},
        {},
        {},
        {}}},
      {"print", "file_print", false, {{"window.print()"}, {}, {}, {}}},
      {"reload", "view_reload", false, {{}, {}, {}, {}, 1}},
      {"website", "help_website", false, {{}, {}, {}, {std::string(APP_ORIGIN)}}},
      {"enter_full_screen", "view_fullscreen", false, {{}, {}, {true}, {}}},
      {"leave_full_screen", "view_fullscreen", true, {{}, {}, {false}, {}}},
      {"new_project", "file_new_project", false, {{}, {app_address("/projeler")}, {}, {}}},
      {"open_script", "file_load_script", false, {{}, {app_address("/")}, {}, {}}},
      {"unknown", "file_quit", false, {}},
      {"empty", "", false, {}},
      {"capitals", "FILE_PRINT", false, {}},
      {"trailing_space", "file_print ", false, {}},
      {"prefix_of_an_identifier", "file_", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeApp app;
    auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));
    // Has to be set before the command runs, because view_fullscreen asks for the opposite of what
    // the window reports: false leads to a request for true, and true to a request for false.
    main->set_fullscreen_state(row.fullscreen_before);

    ::testing::internal::CaptureStderr();
    handle_menu_event(app, row.id);
    // Reading the text also ends the capture. GoogleTest allows one stderr capture at a time, so
    // this must happen before the next row starts another.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(effects_of(app, *main), row.expected);
  }
}

// The description and the commands agree: each custom item of the menu runs a command.
TEST(HandleMenuEvent, EveryCustomItemOfTheMenuRunsACommand) {
  const Lines ids = custom_ids(app_menu());
  // With an empty list the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(ids.empty());
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    FakeApp app;
    auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));
    handle_menu_event(app, id);
    // Asks merely for some recorded effect; which effect belongs to which identifier is pinned by
    // CommandTable.
    EXPECT_NE(effects_of(app, *main), Effects{});
  }
}

TEST(HandleMenuEvent, FullScreenQueryFailureDoesNothing) {
  FakeApp app;
  auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));
  // The state itself is a failed result here, so asking the window whether it is full screen gives
  // an error instead of a value to invert.
  main->set_fullscreen_state(shell::fail("no window manager"));

  handle_menu_event(app, "view_fullscreen");
  // The query is made once and not repeated, and with no known state there is no request in either
  // direction.
  EXPECT_EQ(main->is_fullscreen_calls(), 1);
  EXPECT_TRUE(main->set_fullscreen_calls().empty());
}

TEST(HandleMenuEvent, FullScreenTogglesFromTheRealState) {
  FakeApp app;
  auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));
  handle_menu_event(app, "view_fullscreen");
  main->set_fullscreen_state(false);  // left full screen some other way meanwhile
  handle_menu_event(app, "view_fullscreen");
  // Both requests are true because the window reported false before each of them. A handler that
  // remembered its own last request would have sent false the second time.
  EXPECT_EQ(main->set_fullscreen_calls(), (std::vector<bool>{true, true}));
}

TEST(HandleMenuEvent, WithoutMainWindowNothingHappens) {
  for (const std::string& id : custom_ids(app_menu())) {
    SCOPED_TRACE(id);
    FakeApp app;
    // A window is present, but under another label, so a command that fell back to whatever window
    // exists would leave a trace on it.
    auto other = app.add_window("other");

    ::testing::internal::CaptureStderr();
    handle_menu_event(app, id);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The opened addresses are part of this comparison, so help_website too does nothing without
    // the main window, although its effect is on the opener and not on a window.
    EXPECT_EQ(effects_of(app, *other), Effects{});
    // Queries are not part of Effects and need their own check.
    EXPECT_EQ(other->is_fullscreen_calls(), 0);
  }
}

// A failing operation is tried once, nothing else is tried in its place, and nothing is
// written: what each command did with every operation failing.
TEST(HandleMenuEvent, AFailingOperationIsTriedOnceAndNothingElseHappens) {
  struct Row {
    std::string id;
    // The attempts, not their success: the fakes record a call even when it is set to fail, so one
    // entry means tried once and two would mean a retry.
    Effects expected;
  };
  const Row rows[] = {
      {"edit_undo", {{std::string(UNDO_KEY_SCRIPT)}, {}, {}, {}}},
      {"edit_redo", {{std::string(REDO_KEY_SCRIPT)}, {}, {}, {}}},
      {"file_print", {{"window.print()"}, {}, {}, {}}},
      {"view_reload", {{}, {}, {}, {}, 1}},
      {"help_website", {{}, {}, {}, {std::string(APP_ORIGIN)}}},
      {"view_fullscreen", {{}, {}, {true}, {}}},
      {"file_new_project", {{}, {app_address("/projeler")}, {}, {}}},
      {"file_load_script", {{}, {app_address("/")}, {}, {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    FakeApp app;
    auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));
    // Failures are set on the view, the window and the opener alike, so whichever operation a
    // command uses meets an error, and so would a substitute for it.
    main->fake_view()->set_evaluate_result(shell::fail("web view closed"));
    main->fake_view()->set_navigate_result(shell::fail("web view closed"));
    main->set_fullscreen_result(shell::fail("no window manager"));
    app.fake_opener().set_open_result(shell::fail("no browser"));

    ::testing::internal::CaptureStderr();
    handle_menu_event(app, row.id);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(effects_of(app, *main), row.expected);
    EXPECT_TRUE(app.created_windows().empty());
  }
}

TEST(RegisterMenuEvents, RoutesMenuChoicesToTheCommands) {
  FakeApp app;
  auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));
  // The handler must be registered before the first choice. The other tests call handle_menu_event
  // directly; here the identifier travels through the app's menu event, twice on one registration.
  register_menu_events(app);

  ASSERT_TRUE(app.choose_menu_item("file_print"));
  ASSERT_TRUE(app.choose_menu_item("file_new_project"));
  EXPECT_EQ(main->fake_view()->scripts(), Lines{"window.print()"});
  EXPECT_EQ(main->fake_view()->navigations(), Lines{app_address("/projeler")});
}

}  // namespace
}  // namespace halvora::desktop
