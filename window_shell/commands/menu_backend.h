#pragma once
// What a toolkit does for the menu commands: show menus (a popup at a page point, the
// menu bar of the application or of one window) and carry out predefined items.
// Main thread only. A macOS backend would implement the same with NSMenu.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <halvora/window_shell/commands.h>

#include "menu_store.h"

namespace halvora::shell::commands {

// A point in the page, in CSS pixels from the web view's top left corner.
struct PagePoint {
  double x = 0;
  double y = 0;
};

class MenuBackend {
 public:
  using Activate = std::function<void(const std::shared_ptr<MenuNode>& item)>;
  virtual ~MenuBackend() = default;

  // Where items that the user chooses in anything this backend shows are reported
  // (normal, check and icon items; predefined items are carried out by the backend).
  virtual void on_activate(Activate handler) = 0;

  // Shows `menu` as a popup over the web view of window `window_label`, at `at` or, when
  // not given, where the pointer is. Returns once the popup shows; the choice arrives
  // later through on_activate (or never, when the user dismisses it).
  virtual Result<> popup(std::shared_ptr<MenuNode> menu, std::string_view window_label,
                         std::optional<PagePoint> at) = 0;
  // Makes `menu` the menu bar of every window (and of the application).
  virtual Result<> set_app_menu(std::shared_ptr<MenuNode> menu) = 0;
  // Makes `menu` the menu bar of window `window_label` only.
  virtual Result<> set_window_menu(std::shared_ptr<MenuNode> menu,
                                   std::string_view window_label) = 0;
  // Carries out a predefined item chosen outside this backend (in a tray menu).
  virtual void run_predefined(StandardItem item) = 0;
};

// Turns an activation into what pages see: a check item flips, and the event
// MENU_EVENT {id, rid[, checked]} goes out.
inline constexpr std::string_view MENU_EVENT = "halvora:menu";
void report_menu_activation(MenuStore& store, const std::shared_ptr<MenuNode>& item,
                            const EmitEvent& emit);

}  // namespace halvora::shell::commands
