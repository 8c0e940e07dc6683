// Window and web-view queries over a fake backend, and the whole set of the command
// families against the capability.

#include "commands/window_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <halvora/config/shell_config.h>

#include "command_test_util.h"
#include "commands/app_commands.h"
#include "commands/event_commands.h"
#include "commands/image_commands.h"
#include "commands/menu_commands.h"
#include "commands/path_commands.h"
#include "commands/service_commands.h"
#include "commands/tray_commands.h"
#include "idle_backends.h"

namespace halvora::shell::commands {
namespace {

using testing::call;
using testing::context;
using testing::outcome;

// Monitors differ only in name, left edge and width. All start at y 0 and are 1000 high, with a
// strip of 30 at the top kept out of the work area, which leaves 970.
Monitor monitor(const char* name, int x, int width) {
  Monitor m;
  m.name = name;
  m.position = {x, 0};
  m.size = {width, 1000};
  m.work_area_position = {x, 30};
  m.work_area_size = {width, 970};
  m.scale_factor = 1;
  return m;
}

// Knows a single window, "main", and sets only some of its facts. What is left unset matters too:
// without an outer position the query fails, and a window not marked as minimized is answered with
// false.
class FakeWindows final : public WindowBackend {
 public:
  std::vector<std::string> asked;
  int toggles = 0;
  std::vector<std::string> window_labels() override { return {"main"}; }
  Result<WindowFacts> window_facts(std::string_view label) override {
    // Noted before the label is checked, so even a refused query shows which window was asked for.
    asked.emplace_back(label);
    if (label != "main") return fail("no window labelled '" + std::string(label) + "'");
    WindowFacts f;
    f.title = "Halvora";
    f.inner_position = PhysicalPosition{10, 40};
    f.inner_size = {1280, 820};
    f.outer_size = {1282, 850};
    f.maximized = true;
    f.focused = true;
    f.theme = "dark";
    f.current_monitor = monitor("A", 0, 1600);
    return f;
  }
  // Side by side without a gap: A covers x from 0 to 1599 and B from 1600 to 2399. The
  // monitor_from_point rows test these edges.
  Result<std::vector<Monitor>> monitors() override {
    return std::vector<Monitor>{monitor("A", 0, 1600), monitor("B", 1600, 800)};
  }
  // Success with no monitor, which becomes null and not an error.
  Result<std::optional<Monitor>> primary_monitor() override { return std::optional<Monitor>(); }
  Result<PhysicalPosition> cursor_position() override { return PhysicalPosition{5, 6}; }
  // Counts the calls and ignores the label, so a test can see that a toggle arrived but not for
  // which window.
  Result<> toggle_maximize(std::string_view) override {
    ++toggles;
    return {};
  }
};

// One web view inside the window "main". It sits 26 below the top of the content area and is 794
// high, which adds up to the window's inner height of 820.
class FakeWebViews final : public WebViewBackend {
 public:
  std::vector<WebViewInfo> web_views() override { return {{"main", "main"}}; }
  Result<PhysicalPosition> web_view_position(std::string_view) override {
    return PhysicalPosition{0, 26};
  }
  Result<PhysicalSize> web_view_size(std::string_view) override { return PhysicalSize{1280, 794}; }
};

// A query and the exact text of its answer, either JSON or "error: " with the message.
struct QueryCase {
  const char* name;
  const char* command;
  Json args;
  std::string expected;
};

class WindowQueryTest : public ::testing::TestWithParam<QueryCase> {};

// Both families are registered for each row, so window and web-view queries share one list. The
// calls use the default context, and rows without a label expect the facts of "main".
TEST_P(WindowQueryTest, Answers) {
  FakeWindows windows;
  FakeWebViews views;
  CommandTable table;
  add_window_commands(table, windows);
  add_webview_commands(table, views);
  EXPECT_EQ(outcome(call(table, GetParam().command, GetParam().args)), GetParam().expected);
}

// Compared as text, so the layout counts: the keys stand in alphabetical order, the scale is
// written as 1.0, and the names are in camel case, as pages read them.
const std::string kMonitorA =
    R"({"name":"A","position":{"x":0,"y":0},"scaleFactor":1.0,"size":{"height":1000,"width":1600},)"
    R"("workArea":{"position":{"x":0,"y":30},"size":{"height":970,"width":1600}}})";
const std::string kMonitorB =
    R"({"name":"B","position":{"x":1600,"y":0},"scaleFactor":1.0,"size":{"height":1000,"width":800},)"
    R"("workArea":{"position":{"x":1600,"y":30},"size":{"height":970,"width":800}}})";

// The point rows pin down the edges. x 1600 belongs to B and no longer to A, and 2400 lies just
// past B, so right edges are exclusive. 1599.5 is still on A, so a fraction is not rounded up. A
// point on no monitor gives null, but 1e12 is an error because it is out of range. The last two
// rows show that the label is checked before the developer tools are refused.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowQueryTest,
    ::testing::Values(
        QueryCase{"Title", "plugin:window|title", Json::object(), "\"Halvora\""},
        QueryCase{"InnerSize", "plugin:window|inner_size", Json::object(),
                  R"({"height":820,"width":1280})"},
        QueryCase{"OuterSize", "plugin:window|outer_size", Json::object(),
                  R"({"height":850,"width":1282})"},
        QueryCase{"InnerPosition", "plugin:window|inner_position", Json::object(),
                  R"({"x":10,"y":40})"},
        QueryCase{"OuterPositionUnknown", "plugin:window|outer_position", Json::object(),
                  "error: the window's position is not known on this display server"},
        QueryCase{"Maximized", "plugin:window|is_maximized", Json::object(), "true"},
        QueryCase{"Minimized", "plugin:window|is_minimized", Json::object(), "false"},
        QueryCase{"Focused", "plugin:window|is_focused", Json::object(), "true"},
        QueryCase{"Theme", "plugin:window|theme", Json::object(), "\"dark\""},
        QueryCase{"Scale", "plugin:window|scale_factor", Json::object(), "1.0"},
        QueryCase{"Activity", "plugin:window|activity_name", Json::object(), "null"},
        QueryCase{"Scene", "plugin:window|scene_identifier", Json::object(), "null"},
        QueryCase{"CurrentMonitor", "plugin:window|current_monitor", Json::object(), kMonitorA},
        QueryCase{"Monitors", "plugin:window|available_monitors", Json::object(),
                  "[" + kMonitorA + "," + kMonitorB + "]"},
        QueryCase{"PrimaryNone", "plugin:window|primary_monitor", Json::object(), "null"},
        QueryCase{
            "PointOnB", "plugin:window|monitor_from_point", {{"x", 1600}, {"y", 999}}, kMonitorB},
        QueryCase{"PointFraction",
                  "plugin:window|monitor_from_point",
                  {{"x", 1599.5}, {"y", 0}},
                  kMonitorA},
        QueryCase{
            "PointOutside", "plugin:window|monitor_from_point", {{"x", 2400}, {"y", 0}}, "null"},
        QueryCase{
            "PointNegative", "plugin:window|monitor_from_point", {{"x", -1}, {"y", 0}}, "null"},
        QueryCase{"PointHuge",
                  "plugin:window|monitor_from_point",
                  {{"x", 1e12}, {"y", 0}},
                  "error: argument \"x\" is out of range"},
        QueryCase{"PointNoY",
                  "plugin:window|monitor_from_point",
                  {{"x", 1}},
                  "error: missing argument \"y\""},
        QueryCase{"Cursor", "plugin:window|cursor_position", Json::object(), R"({"x":5,"y":6})"},
        QueryCase{"AllWindows", "plugin:window|get_all_windows", Json::object(), R"(["main"])"},
        QueryCase{"OtherLabel",
                  "plugin:window|title",
                  {{"label", "other"}},
                  "error: no window labelled 'other'"},
        QueryCase{"BadLabel",
                  "plugin:window|title",
                  {{"label", 3}},
                  "error: argument \"label\" must be a string"},
        QueryCase{"WebViews", "plugin:webview|get_all_webviews", Json::object(),
                  R"([{"label":"main","windowLabel":"main"}])"},
        QueryCase{"WebViewPosition", "plugin:webview|webview_position", Json::object(),
                  R"({"x":0,"y":26})"},
        QueryCase{"WebViewSize", "plugin:webview|webview_size", Json::object(),
                  R"({"height":794,"width":1280})"},
        QueryCase{"DevtoolsOff", "plugin:webview|internal_toggle_devtools", Json::object(),
                  "error: the developer tools are turned off in this build"},
        QueryCase{"DevtoolsOfAnUnknownView", "plugin:webview|internal_toggle_devtools",
                  Json{{"label", "other"}}, "error: no web view labelled 'other'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a label a query goes to the caller's own window; an explicit label overrides that.
TEST(Windows, QueriesDefaultToTheCallersWindow) {
  FakeWindows windows;
  CommandTable table;
  add_window_commands(table, windows);
  // The backend refuses "side", and the answer is ignored on purpose: only the label that was
  // asked for matters here.
  call(table, "plugin:window|title", Json::object(), context("side", "main"));
  call(table, "plugin:window|title", {{"label", "main"}}, context("side", "main"));
  // Takes the default context. It adds nothing to asked, so the toggle goes straight to the
  // backend without reading the window's facts first.
  call(table, "plugin:window|internal_toggle_maximize", Json::object());
  EXPECT_EQ(windows.asked, (std::vector<std::string>{"side", "main"}));
  EXPECT_EQ(windows.toggles, 1);
}

// Every command the capability grants is in the table of all the families, and nothing
// that is not granted.
TEST(Families, EveryGrantedCommandExists) {
  // No command is called in this test. The backends are there because registration needs them, so
  // they can be empty or refuse whatever they are asked.
  FakeWindows windows;
  FakeWebViews views;
  EventRouter events;
  ResourceTable resources;
  // A local class is enough, since only its reference is handed to add_path_commands. It must stay
  // alive as long as the table, like the other objects declared before it.
  struct NoDirectories final : UserDirectories {
    std::optional<std::string> directory(StandardDirectory) override { return std::nullopt; }
    std::string current_directory() override { return "/"; }
  } directories;
  testing::NoDecoder images;
  testing::NoMenus menus;
  struct NoTray final : TrayBackend {
    void create(const TrayState&, TrayEvents, Created done) override {
      done(fail("no system tray"));
    }
  } tray;
  CommandTable table;
  add_app_commands(table, AppInfo{}, events);
  add_event_commands(table, events);
  add_path_commands(table, directories, "id");
  add_resources_commands(table, resources);
  add_window_commands(table, windows);
  add_webview_commands(table, views);
  add_deep_link_commands(table, [] { return Result<std::optional<std::vector<url::Url>>>(); });
  add_opener_commands(table, [](std::string_view) -> Result<> { return {}; });
  add_shell_commands(
      table, [](std::string_view) -> Result<> { return {}; },
      *config::TextPattern::compile("https://.+"));
  add_image_commands(table, resources, images, {});
  // Shared by the menu and the tray commands, as a tray item has to hear of changes to its menu.
  MenuChanges changes;
  add_menu_commands(table, resources, changes, menus, {});
  add_tray_commands(table, resources, changes, tray, {});

  // Goes through the granted commands service by service, so a missing one is reported under the
  // name of its service.
  for (const std::string& service : testing::granted_services()) {
    SCOPED_TRACE(service);
    testing::expect_every_granted_command(table, service);
  }
  // The loop proves that each granted command is present; equal counts then leave no room for an
  // additional one. A new command therefore has to be added to the table and to the capability
  // together.
  EXPECT_EQ(table.size(), config::build_shell_config().capability.commands.size());
}

}  // namespace
}  // namespace halvora::shell::commands
