// The application menu: its description, and each command on the main window.
#include <gtest/gtest.h>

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

std::string describe(StandardItem item) {
  switch (item) {
    case StandardItem::about:
      return "about";
    case StandardItem::services:
      return "services";
    case StandardItem::hide:
      return "hide";
    case StandardItem::hide_others:
      return "hide_others";
    case StandardItem::show_all:
      return "show_all";
    case StandardItem::quit:
      return "quit";
    case StandardItem::close_window:
      return "close_window";
    case StandardItem::cut:
      return "cut";
    case StandardItem::copy:
      return "copy";
    case StandardItem::paste:
      return "paste";
    case StandardItem::select_all:
      return "select_all";
  }
  return "?";
}

// One line per item: "---", "standard <which>" or "<id> | <label> | <accelerator>" followed
// by " | <extra accelerator>" for each.
std::vector<std::string> describe(const std::vector<MenuItem>& items) {
  std::vector<std::string> lines;
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::separator:
        lines.push_back("---");
        break;
      case MenuItem::Kind::standard:
        lines.push_back("standard " + describe(item.standard));
        break;
      case MenuItem::Kind::custom: {
        std::string line = item.id + " | " + item.label + " | " + item.accelerator;
        for (const std::string& extra : item.extra_accelerators) line += " | " + extra;
        lines.push_back(line);
        break;
      }
    }
  }
  return lines;
}

std::vector<std::string> labels(const shell::Menu& menu) {
  std::vector<std::string> out;
  for (const shell::Submenu& submenu : menu.submenus) out.push_back(submenu.label);
  return out;
}

using Lines = std::vector<std::string>;

// The menu bar as users read it: the texts, the order and the shortcuts, standard items
// included (the backend leaves out what its platform cannot show).
TEST(BuildAppMenu, GivesTheMenuBarInItsOrderWithItsTexts) {
  FakeApp app;
  const shell::Result<shell::Menu> menu = build_app_menu(app);
  ASSERT_TRUE(menu);
  ASSERT_EQ(labels(*menu), (Lines{"Halvora", "File", "Edit", "View", "Help"}));

  EXPECT_EQ(describe(menu->submenus[0].items),
            (Lines{"standard about", "---", "standard services", "---", "standard hide",
                   "standard hide_others", "standard show_all", "---", "standard quit"}));
  // The two labels end in the one character U+2026, not in three dots.
  EXPECT_EQ(
      describe(menu->submenus[1].items),
      (Lines{"file_new_project | New Project | ", "file_load_script | Open Script\xE2\x80\xA6 | ",
             "---", "file_print | Print\xE2\x80\xA6 | CmdOrCtrl+P", "---",
             "standard close_window"}));
  EXPECT_EQ(describe(menu->submenus[2].items),
            (Lines{"edit_undo | Undo | CmdOrCtrl+Z", "edit_redo | Redo | CmdOrCtrl+Shift+Z", "---",
                   "standard cut", "standard copy", "standard paste", "standard select_all"}));
  // The portable shortcut (Control+Command+F on macOS) and F11 where that one cannot be.
  EXPECT_EQ(describe(menu->submenus[3].items),
            (Lines{"view_reload | Reload | CmdOrCtrl+R", "---",
                   "view_fullscreen | Enter Full Screen | Ctrl+CmdOrCtrl+F | F11"}));
  EXPECT_EQ(describe(menu->submenus[4].items),
            (Lines{"help_website | " + std::string(config::SITE_DOMAIN) + " | "}));
}

// What a command did to the fake.
struct Effects {
  Lines scripts;
  Lines navigations;
  std::vector<bool> fullscreen_set;
  Lines opened;
  friend bool operator==(const Effects&, const Effects&) = default;
};

void PrintTo(const Effects& e, std::ostream* os) {
  *os << "scripts=" << ::testing::PrintToString(e.scripts)
      << " navigations=" << ::testing::PrintToString(e.navigations)
      << " fullscreen_set=" << ::testing::PrintToString(e.fullscreen_set)
      << " opened=" << ::testing::PrintToString(e.opened);
}

Effects effects_of(FakeApp& app, const testing::FakeWindow& window) {
  const auto view = window.fake_view();
  for (const auto& evaluation : view->evaluations()) {
    EXPECT_FALSE(evaluation.with_completion) << evaluation.script;  // no result is read
  }
  return {view->scripts(), view->navigations(), window.set_fullscreen_calls(),
          app.fake_opener().opened()};
}

std::string app_address(std::string_view rest) {
  return std::string(APP_ORIGIN) + std::string(rest);
}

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
      {"reload", "view_reload", false, {{"window.location.reload()"}, {}, {}, {}}},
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
    main->set_fullscreen_state(row.fullscreen_before);

    ::testing::internal::CaptureStderr();
    handle_menu_event(app, row.id);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(effects_of(app, *main), row.expected);
  }
}

// The description and the commands agree: each custom item of the menu does something.
TEST(HandleMenuEvent, EveryCustomItemOfTheMenuRunsACommand) {
  FakeApp menu_app;
  const shell::Result<shell::Menu> menu = build_app_menu(menu_app);
  ASSERT_TRUE(menu);
  int custom_items = 0;
  for (const shell::Submenu& submenu : menu->submenus) {
    for (const MenuItem& item : submenu.items) {
      if (item.kind != MenuItem::Kind::custom) continue;
      SCOPED_TRACE(item.id);
      ++custom_items;
      FakeApp app;
      auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));
      handle_menu_event(app, item.id);
      EXPECT_NE(effects_of(app, *main), Effects{});
    }
  }
  EXPECT_GT(custom_items, 0);
}

TEST(HandleMenuEvent, FullScreenQueryFailureDoesNothing) {
  FakeApp app;
  auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));
  main->set_fullscreen_state(shell::fail("no window manager"));

  handle_menu_event(app, "view_fullscreen");
  EXPECT_EQ(main->is_fullscreen_calls(), 1);
  EXPECT_TRUE(main->set_fullscreen_calls().empty());
}

TEST(HandleMenuEvent, FullScreenTogglesFromTheRealState) {
  FakeApp app;
  auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));
  handle_menu_event(app, "view_fullscreen");
  main->set_fullscreen_state(false);  // left full screen some other way meanwhile
  handle_menu_event(app, "view_fullscreen");
  EXPECT_EQ(main->set_fullscreen_calls(), (std::vector<bool>{true, true}));
}

const char* const ALL_COMMANDS[] = {"edit_undo",        "edit_redo",       "file_print",
                                    "view_reload",      "help_website",    "view_fullscreen",
                                    "file_new_project", "file_load_script"};

TEST(HandleMenuEvent, WithoutMainWindowNothingHappens) {
  for (const char* id : ALL_COMMANDS) {
    SCOPED_TRACE(id);
    FakeApp app;
    auto other = app.add_window("other");

    ::testing::internal::CaptureStderr();
    handle_menu_event(app, id);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(effects_of(app, *other), Effects{});
    EXPECT_EQ(other->is_fullscreen_calls(), 0);
  }
}

// A failing operation is tried once, nothing else is tried in its place, and nothing is
// written: what each command did with every operation failing.
TEST(HandleMenuEvent, AFailingOperationIsTriedOnceAndNothingElseHappens) {
  struct Row {
    std::string id;
    Effects expected;
  };
  const Row rows[] = {
      {"edit_undo", {{std::string(UNDO_KEY_SCRIPT)}, {}, {}, {}}},
      {"edit_redo", {{std::string(REDO_KEY_SCRIPT)}, {}, {}, {}}},
      {"file_print", {{"window.print()"}, {}, {}, {}}},
      {"view_reload", {{"window.location.reload()"}, {}, {}, {}}},
      {"help_website", {{}, {}, {}, {std::string(APP_ORIGIN)}}},
      {"view_fullscreen", {{}, {}, {true}, {}}},
      {"file_new_project", {{}, {app_address("/projeler")}, {}, {}}},
      {"file_load_script", {{}, {app_address("/")}, {}, {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    FakeApp app;
    auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));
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
  register_menu_events(app);

  ASSERT_TRUE(app.choose_menu_item("file_print"));
  ASSERT_TRUE(app.choose_menu_item("file_new_project"));
  EXPECT_EQ(main->fake_view()->scripts(), Lines{"window.print()"});
  EXPECT_EQ(main->fake_view()->navigations(), Lines{app_address("/projeler")});
}

}  // namespace
}  // namespace halvora::desktop
