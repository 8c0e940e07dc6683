#pragma once
// What a toolkit does for the menu commands: show menus (a popup at a page point, the
// menu bar of the application or of one window) and carry out predefined items.
// Main thread only. A macOS backend would implement the same with NSMenu.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <halvora/window_shell/commands.h>

#include "menu_store.h"

namespace halvora::shell::commands {

// A point in the page, in CSS pixels from the web view's top left corner.
struct PagePoint {
  double x = 0;
  double y = 0;
};

// Which menu is the menu bar: the application's, shown by every window that has none of
// its own, and windows' own. The one record of it: the menu commands make a new one for
// each change and hand it to the backend, which shows it and keeps it to show it again
// after changes inside the menus.
class MenuBars {
 public:
  // Makes `menu` the application's bar; windows' own bars go. Answers the one before.
  std::shared_ptr<MenuNode> set_app_menu(std::shared_ptr<MenuNode> menu);
  // Makes `menu` the bar of window `label`. Answers the bar that window showed before
  // (its own, else the application's).
  std::shared_ptr<MenuNode> set_window_menu(const std::string& label,
                                            std::shared_ptr<MenuNode> menu);
  const std::shared_ptr<MenuNode>& app_menu() const { return app_menu_; }
  const std::map<std::string, std::shared_ptr<MenuNode>, std::less<>>& window_menus() const {
    return window_menus_;
  }

 private:
  std::shared_ptr<MenuNode> app_menu_;
  std::map<std::string, std::shared_ptr<MenuNode>, std::less<>> window_menus_;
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
  // Shows the menu bars `bars` names, and again after every change inside their menus,
  // until the next call. `changed_window`: the window whose own bar this call sets, if
  // any; an error when there is no such window, and then nothing changes.
  virtual Result<> show_menu_bars(std::shared_ptr<const MenuBars> bars,
                                  std::optional<std::string_view> changed_window) = 0;
  // Carries out a predefined item chosen outside this backend (in a tray menu).
  virtual void run_predefined(StandardItem item) = 0;
};

// Turns an activation into what pages see: a check item flips, and the event
// MENU_EVENT {id, rid[, checked]} goes out.
inline constexpr std::string_view MENU_EVENT = "halvora:menu";
void report_menu_activation(MenuStore& store, const std::shared_ptr<MenuNode>& item,
                            const EmitEvent& emit);

}  // namespace halvora::shell::commands
