#pragma once
// "plugin:window|..." (the 27 queries and internal_toggle_maximize) and
// "plugin:webview|..." (get_all_webviews, webview_position, webview_size,
// internal_toggle_devtools, which always answers that the developer tools are off: no
// build of the shell turns them on). Every command takes an optional {"label": ...}, the caller's
// own window or web view when it is missing. Positions and sizes are physical pixels.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

struct PhysicalPosition {
  int x = 0;
  int y = 0;
};
struct PhysicalSize {
  int width = 0;
  int height = 0;
};

struct Monitor {
  std::optional<std::string> name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1;
};

// Everything the window queries answer, read at once.
struct WindowFacts {
  std::string title;
  // nullopt where the platform does not tell (positions on some display servers).
  std::optional<PhysicalPosition> inner_position;
  std::optional<PhysicalPosition> outer_position;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  double scale_factor = 1;
  bool always_on_top = false;
  bool closable = true;
  bool decorated = true;
  bool enabled = true;
  bool focused = false;
  bool fullscreen = false;
  bool maximizable = true;
  bool maximized = false;
  bool minimizable = true;
  bool minimized = false;
  bool resizable = true;
  bool visible = true;
  std::string theme;  // "light" or "dark"
  std::optional<Monitor> current_monitor;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual std::vector<std::string> window_labels() = 0;
  // Unknown label: an error.
  virtual Result<WindowFacts> window_facts(std::string_view label) = 0;
  virtual Result<std::vector<Monitor>> monitors() = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<PhysicalPosition> cursor_position() = 0;
  virtual Result<> toggle_maximize(std::string_view label) = 0;
};

struct WebViewInfo {
  std::string label;
  std::string window_label;
};

class WebViewBackend {
 public:
  virtual ~WebViewBackend() = default;
  virtual std::vector<WebViewInfo> web_views() = 0;
  // Relative to the window's content area.
  virtual Result<PhysicalPosition> web_view_position(std::string_view label) = 0;
  virtual Result<PhysicalSize> web_view_size(std::string_view label) = 0;
};

Json to_json(const PhysicalPosition& position);
Json to_json(const PhysicalSize& size);
Json to_json(const Monitor& monitor);

// The monitor that contains the point, or nullopt.
std::optional<Monitor> monitor_containing(const std::vector<Monitor>& monitors,
                                          PhysicalPosition point);

void add_window_commands(CommandTable& table, WindowBackend& windows);
void add_webview_commands(CommandTable& table, WebViewBackend& web_views);

}  // namespace halvora::shell::commands
