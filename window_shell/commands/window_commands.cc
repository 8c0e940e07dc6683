#include "commands/window_commands.h"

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
  auto label = optional_string_arg(args, "label");
  if (!label) return std::unexpected(label.error());
  return label->value_or(own);
}

Json position_or_error(const std::optional<PhysicalPosition>& position) {
  return position ? to_json(*position) : Json(nullptr);
}

using FactQuery = std::function<Result<Json>(const WindowFacts&)>;

Result<Json> known(const std::optional<PhysicalPosition>& position) {
  if (!position) return fail("the window's position is not known on this display server");
  return position_or_error(position);
}

Result<int> coordinate(const Json& args, std::string_view name) {
  auto value =
      number_arg(args, name, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  if (!value) return std::unexpected(value.error());
  return static_cast<int>(std::floor(*value));
}

}  // namespace

Json to_json(const PhysicalPosition& position) { return {{"x", position.x}, {"y", position.y}}; }

Json to_json(const PhysicalSize& size) { return {{"width", size.width}, {"height", size.height}}; }

Json to_json(const Monitor& monitor) {
  return {{"name", monitor.name ? Json(*monitor.name) : Json(nullptr)},
          {"position", to_json(monitor.position)},
          {"size", to_json(monitor.size)},
          {"workArea",
           {{"position", to_json(monitor.work_area_position)},
            {"size", to_json(monitor.work_area_size)}}},
          {"scaleFactor", monitor.scale_factor}};
}

std::optional<Monitor> monitor_containing(const std::vector<Monitor>& monitors,
                                          PhysicalPosition point) {
  for (const Monitor& monitor : monitors) {
    const long long left = monitor.position.x, top = monitor.position.y;
    if (point.x >= left && point.y >= top && point.x < left + monitor.size.width &&
        point.y < top + monitor.size.height) {
      return monitor;
    }
  }
  return std::nullopt;
}

void add_window_commands(CommandTable& table, WindowBackend& windows) {
  const CommandFamily family(table, "window");
  auto fact = [&family, &windows](std::string_view name, FactQuery query) {
    family.add(name,
               [&windows, query = std::move(query)](const CallContext& context,
                                                    const Json& args) -> Result<Json> {
                 auto label = label_or(args, context.window_label);
                 if (!label) return std::unexpected(label.error());
                 auto facts = windows.window_facts(*label);
                 if (!facts) return std::unexpected(facts.error());
                 return query(*facts);
               });
  };
  fact("title", [](const WindowFacts& f) -> Result<Json> { return Json(f.title); });
  fact("inner_position", [](const WindowFacts& f) { return known(f.inner_position); });
  fact("outer_position", [](const WindowFacts& f) { return known(f.outer_position); });
  fact("inner_size", [](const WindowFacts& f) -> Result<Json> { return to_json(f.inner_size); });
  fact("outer_size", [](const WindowFacts& f) -> Result<Json> { return to_json(f.outer_size); });
  fact("scale_factor", [](const WindowFacts& f) -> Result<Json> { return Json(f.scale_factor); });
  fact("theme", [](const WindowFacts& f) -> Result<Json> { return Json(f.theme); });
  fact("current_monitor", [](const WindowFacts& f) -> Result<Json> {
    return f.current_monitor ? to_json(*f.current_monitor) : Json(nullptr);
  });
  const std::pair<const char*, bool WindowFacts::*> flags[] = {
      {"is_always_on_top", &WindowFacts::always_on_top},
      {"is_closable", &WindowFacts::closable},
      {"is_decorated", &WindowFacts::decorated},
      {"is_enabled", &WindowFacts::enabled},
      {"is_focused", &WindowFacts::focused},
      {"is_fullscreen", &WindowFacts::fullscreen},
      {"is_maximizable", &WindowFacts::maximizable},
      {"is_maximized", &WindowFacts::maximized},
      {"is_minimizable", &WindowFacts::minimizable},
      {"is_minimized", &WindowFacts::minimized},
      {"is_resizable", &WindowFacts::resizable},
      {"is_visible", &WindowFacts::visible},
  };
  for (const auto& [name, member] : flags) {
    fact(name, [member](const WindowFacts& f) -> Result<Json> { return Json(f.*member); });
  }
  // Notions of mobile systems: a desktop window has neither an activity nor a scene.
  for (const char* name : {"activity_name", "scene_identifier"}) {
    fact(name, [](const WindowFacts&) -> Result<Json> { return Json(nullptr); });
  }

  family.add("get_all_windows", [&windows](const CallContext&, const Json&) -> Result<Json> {
    return Json(windows.window_labels());
  });
  family.add("available_monitors", [&windows](const CallContext&, const Json&) -> Result<Json> {
    auto monitors = windows.monitors();
    if (!monitors) return std::unexpected(monitors.error());
    Json list = Json::array();
    for (const Monitor& m : *monitors) list.push_back(to_json(m));
    return list;
  });
  family.add("primary_monitor", [&windows](const CallContext&, const Json&) -> Result<Json> {
    auto monitor = windows.primary_monitor();
    if (!monitor) return std::unexpected(monitor.error());
    return *monitor ? to_json(**monitor) : Json(nullptr);
  });
  family.add("monitor_from_point",
             [&windows](const CallContext&, const Json& args) -> Result<Json> {
               auto x = coordinate(args, "x");
               if (!x) return std::unexpected(x.error());
               auto y = coordinate(args, "y");
               if (!y) return std::unexpected(y.error());
               auto monitors = windows.monitors();
               if (!monitors) return std::unexpected(monitors.error());
               auto found = monitor_containing(*monitors, {*x, *y});
               return found ? to_json(*found) : Json(nullptr);
             });
  family.add("cursor_position", [&windows](const CallContext&, const Json&) -> Result<Json> {
    auto position = windows.cursor_position();
    if (!position) return std::unexpected(position.error());
    return to_json(*position);
  });
  family.add("internal_toggle_maximize",
             [&windows](const CallContext& context, const Json& args) -> Result<Json> {
               auto label = label_or(args, context.window_label);
               if (!label) return std::unexpected(label.error());
               auto toggled = windows.toggle_maximize(*label);
               if (!toggled) return std::unexpected(toggled.error());
               return Json(nullptr);
             });
}

void add_webview_commands(CommandTable& table, WebViewBackend& web_views) {
  const CommandFamily family(table, "webview");
  family.add("get_all_webviews", [&web_views](const CallContext&, const Json&) -> Result<Json> {
    Json list = Json::array();
    for (const WebViewInfo& info : web_views.web_views()) {
      list.push_back({{"label", info.label}, {"windowLabel", info.window_label}});
    }
    return list;
  });
  family.add("webview_position",
             [&web_views](const CallContext& context, const Json& args) -> Result<Json> {
               auto label = label_or(args, context.web_view_label);
               if (!label) return std::unexpected(label.error());
               auto position = web_views.web_view_position(*label);
               if (!position) return std::unexpected(position.error());
               return to_json(*position);
             });
  family.add("webview_size",
             [&web_views](const CallContext& context, const Json& args) -> Result<Json> {
               auto label = label_or(args, context.web_view_label);
               if (!label) return std::unexpected(label.error());
               auto size = web_views.web_view_size(*label);
               if (!size) return std::unexpected(size.error());
               return to_json(*size);
             });
  family.add("internal_toggle_devtools",
             [&web_views](const CallContext& context, const Json& args) -> Result<Json> {
               auto label = label_or(args, context.web_view_label);
               if (!label) return std::unexpected(label.error());
               auto toggled = web_views.toggle_devtools(*label);
               if (!toggled) return std::unexpected(toggled.error());
               return Json(nullptr);
             });
}

}  // namespace halvora::shell::commands
