/*
 * Answers page questions about windows, monitors and web views as JSON, and passes on the request
 * to toggle maximizing. Most window queries share one path: the label is resolved, the backend
 * reads all facts of that window, and a small function from a table picks one of them. The other
 * commands talk to the backend directly. A missing label means the caller's own window or web
 * view, and backend errors are returned to the page unchanged. The handlers keep references to the
 * backends, which must therefore outlive the command table.
 */
#include "commands/window_commands.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "commands/arguments.h"
#include "commands/command_family.h"

namespace halvora::shell::commands {
namespace {

// The "label" argument, or the caller's own label.
Result<std::string> label_or(const Json& args, const std::string& own) {
  HALVORA_TRY(label, optional_string_arg(args, "label"));
  return label.value_or(own);
}

// Gives null, not an error, for a missing position. known() deals with that case before calling,
// so its successful answers are always objects.
Json position_or_error(const std::optional<PhysicalPosition>& position) {
  return position ? to_json(*position) : Json(nullptr);
}

// Makes an unknown position an error, so that a page cannot take it for a real place on the
// screen.
Result<Json> known(const std::optional<PhysicalPosition>& position) {
  if (!position) return fail("the window's position is not known on this display server");
  return position_or_error(position);
}

// Pages may send fractions. Rounding goes down, not towards zero: -0.5 becomes -1, so a point just
// left of a monitor that starts at 0 is not counted as on it. The limits are those of int, so the
// floored value still fits the cast.
Result<int> coordinate(const Json& args, std::string_view name) {
  HALVORA_TRY(value, number_arg(args, name, std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max()));
  return static_cast<int>(std::floor(value));
}

// The window queries: each answers one fact of the window named by "label".
using FactQuery = Result<Json> (*)(const WindowFacts& facts);

// A yes-or-no fact of the window (a pointer to the member that holds it).
using WindowFlag = bool WindowFacts::*;

// The member is a template argument, so each flag yields an ordinary function that fits the
// FactQuery pointer and needs no captured state.
template <WindowFlag flag>
Result<Json> flag_of(const WindowFacts& f) {
  return Json(f.*flag);
}

// Notions of mobile systems: a desktop window has neither an activity nor a scene.
Result<Json> mobile_only(const WindowFacts&) { return Json(nullptr); }

// The lambdas capture nothing, which lets them convert to FactQuery. Those that build a Json
// directly must spell out the Result<Json> return type, because the conversion needs an exact
// match; the position rows get it from known().
constexpr std::pair<std::string_view, FactQuery> WINDOW_QUERIES[] = {
    {"title", [](const WindowFacts& f) -> Result<Json> { return Json(f.title); }},
    {"inner_position", [](const WindowFacts& f) { return known(f.inner_position); }},
    {"outer_position", [](const WindowFacts& f) { return known(f.outer_position); }},
    {"inner_size", [](const WindowFacts& f) -> Result<Json> { return to_json(f.inner_size); }},
    {"outer_size", [](const WindowFacts& f) -> Result<Json> { return to_json(f.outer_size); }},
    {"scale_factor", [](const WindowFacts& f) -> Result<Json> { return Json(f.scale_factor); }},
    {"theme", [](const WindowFacts& f) -> Result<Json> { return Json(f.theme); }},
    {"current_monitor",
     [](const WindowFacts& f) -> Result<Json> {
       // A window without a current monitor is answered with null, not an error.
       return f.current_monitor ? to_json(*f.current_monitor) : Json(nullptr);
     }},
    {"is_always_on_top", flag_of<&WindowFacts::always_on_top>},
    {"is_closable", flag_of<&WindowFacts::closable>},
    {"is_decorated", flag_of<&WindowFacts::decorated>},
    {"is_enabled", flag_of<&WindowFacts::enabled>},
    {"is_focused", flag_of<&WindowFacts::focused>},
    {"is_fullscreen", flag_of<&WindowFacts::fullscreen>},
    {"is_maximizable", flag_of<&WindowFacts::maximizable>},
    {"is_maximized", flag_of<&WindowFacts::maximized>},
    {"is_minimizable", flag_of<&WindowFacts::minimizable>},
    {"is_minimized", flag_of<&WindowFacts::minimized>},
    {"is_resizable", flag_of<&WindowFacts::resizable>},
    {"is_visible", flag_of<&WindowFacts::visible>},
    {"activity_name", mobile_only},
    {"scene_identifier", mobile_only},
};

Result<Json> get_all_windows(WindowBackend& windows, const CallContext&, const Json&) {
  return Json(windows.window_labels());
}

Result<Json> available_monitors(WindowBackend& windows, const CallContext&, const Json&) {
  HALVORA_TRY(monitors, windows.monitors());
  // Starts as an explicit array, so that having no monitors gives [] and not null.
  Json list = Json::array();
  for (const Monitor& m : monitors) list.push_back(to_json(m));
  return list;
}

// Having no primary monitor gives null; a failed lookup stays an error.
Result<Json> primary_monitor(WindowBackend& windows, const CallContext&, const Json&) {
  HALVORA_TRY(monitor, windows.primary_monitor());
  return monitor ? to_json(*monitor) : Json(nullptr);
}

// Both coordinates are checked before the backend is asked. A point outside every monitor is
// answered with null.
Result<Json> monitor_from_point(WindowBackend& windows, const CallContext&, const Json& args) {
  HALVORA_TRY(x, coordinate(args, "x"));
  HALVORA_TRY(y, coordinate(args, "y"));
  HALVORA_TRY(monitors, windows.monitors());
  auto found = monitor_containing(monitors, {x, y});
  return found ? to_json(*found) : Json(nullptr);
}

Result<Json> cursor_position(WindowBackend& windows, const CallContext&, const Json&) {
  HALVORA_TRY(position, windows.cursor_position());
  return to_json(position);
}

// Without a label this acts on the window the call came from.
Result<Json> internal_toggle_maximize(WindowBackend& windows, const CallContext& context,
                                      const Json& args) {
  HALVORA_TRY(label, label_or(args, context.window_label));
  HALVORA_TRY_DO(windows.toggle_maximize(label));
  return Json(nullptr);
}

// These take the backend itself, since their answers are not facts of a single window.
constexpr CommandRow<WindowBackend> WINDOW_COMMANDS[] = {
    {"get_all_windows", get_all_windows}, {"available_monitors", available_monitors},
    {"primary_monitor", primary_monitor}, {"monitor_from_point", monitor_from_point},
    {"cursor_position", cursor_position}, {"internal_toggle_maximize", internal_toggle_maximize},
};

Result<Json> get_all_webviews(WebViewBackend& web_views, const CallContext&, const Json&) {
  Json list = Json::array();
  for (const WebViewInfo& info : web_views.web_views()) {
    list.push_back({{"label", info.label}, {"windowLabel", info.window_label}});
  }
  return list;
}

// The default is the caller's web view label, not its window label as in the window commands.
Result<Json> webview_position(WebViewBackend& web_views, const CallContext& context,
                              const Json& args) {
  HALVORA_TRY(label, label_or(args, context.web_view_label));
  HALVORA_TRY(position, web_views.web_view_position(label));
  return to_json(position);
}

Result<Json> webview_size(WebViewBackend& web_views, const CallContext& context, const Json& args) {
  HALVORA_TRY(label, label_or(args, context.web_view_label));
  HALVORA_TRY(size, web_views.web_view_size(label));
  return to_json(size);
}

// Fails in either case; the lookup only decides which error the page sees, so that a mistyped
// label is not reported as missing developer tools.
Result<Json> internal_toggle_devtools(WebViewBackend& web_views, const CallContext& context,
                                      const Json& args) {
  HALVORA_TRY(label, label_or(args, context.web_view_label));
  const auto views = web_views.web_views();
  if (std::none_of(views.begin(), views.end(),
                   [&](const WebViewInfo& info) { return info.label == label; })) {
    return fail("no web view labelled '" + label + "'");
  }
  return fail("the developer tools are turned off in this build");
}

constexpr CommandRow<WebViewBackend> WEBVIEW_COMMANDS[] = {
    {"get_all_webviews", get_all_webviews},
    {"webview_position", webview_position},
    {"webview_size", webview_size},
    {"internal_toggle_devtools", internal_toggle_devtools},
};

}  // namespace

Json to_json(const PhysicalPosition& position) { return {{"x", position.x}, {"y", position.y}}; }

Json to_json(const PhysicalSize& size) { return {{"width", size.width}, {"height", size.height}}; }

// A monitor without a name still has the "name" key, with null as its value.
Json to_json(const Monitor& monitor) {
  return {{"name", monitor.name ? Json(*monitor.name) : Json(nullptr)},
          {"position", to_json(monitor.position)},
          {"size", to_json(monitor.size)},
          {"workArea",
           {{"position", to_json(monitor.work_area_position)},
            {"size", to_json(monitor.work_area_size)}}},
          {"scaleFactor", monitor.scale_factor}};
}

// The left and top edges belong to a monitor, the right and bottom edges do not. With two monitors
// 1920 wide at x = 0 and x = 1920, the point x = 1920 fails 1920 < 0 + 1920 and falls to the
// second, so neighbours never both claim a point. Where monitors overlap, the first in the list
// wins.
std::optional<Monitor> monitor_containing(const std::vector<Monitor>& monitors,
                                          PhysicalPosition point) {
  for (const Monitor& monitor : monitors) {
    // Widened so that adding a size to a position near the upper end of int cannot overflow.
    const long long left = monitor.position.x, top = monitor.position.y;
    if (point.x >= left && point.y >= top && point.x < left + monitor.size.width &&
        point.y < top + monitor.size.height) {
      return monitor;
    }
  }
  return std::nullopt;
}

// Each query handler copies its function pointer but refers to `windows`. The facts are read
// afresh on each call, so an answer reflects the window at that time.
void add_window_commands(CommandTable& table, WindowBackend& windows) {
  const CommandFamily family(table, "window");
  for (const auto& [name, query] : WINDOW_QUERIES) {
    family.add(name,
               [&windows, query](const CallContext& context, const Json& args) -> Result<Json> {
                 HALVORA_TRY(label, label_or(args, context.window_label));
                 HALVORA_TRY(facts, windows.window_facts(label));
                 return query(facts);
               });
  }
  family.add_rows<WindowBackend>(&windows, WINDOW_COMMANDS);
}

// The family object is needed only while registering; the handlers work on `web_views` afterwards.
void add_webview_commands(CommandTable& table, WebViewBackend& web_views) {
  CommandFamily(table, "webview").add_rows<WebViewBackend>(&web_views, WEBVIEW_COMMANDS);
}

}  // namespace halvora::shell::commands
