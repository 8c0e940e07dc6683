#pragma once
// The menu commands' toolkit side on GTK 4: page menus as GMenu models with actions in
// one action group ("hvmenu") inserted on the windows that show them; a popup is a
// GtkPopoverMenu over the web view; menu bars are set through show_menu_bars, as the
// shell's own is.

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/menu_backend.h"
#include "menus/standard_items.h"
#include "toolkit/owned.h"

namespace halvora::shell::gtk {

class GtkMenuBackend final : public commands::MenuBackend {
 public:
  // `product` is what the About item shows; `window_of` finds a window by its label (null
  // when there is none; a borrowed pointer).
  GtkMenuBackend(GtkApplication* app, ProductFacts product, commands::MenuChanges& changes,
                 std::function<GtkWindow*(std::string_view)> window_of);
  ~GtkMenuBackend() override;
  GtkMenuBackend(const GtkMenuBackend&) = delete;
  GtkMenuBackend& operator=(const GtkMenuBackend&) = delete;

  void on_activate(Activate handler) override;
  Result<> popup(std::shared_ptr<commands::MenuNode> menu, std::string_view window_label,
                 std::optional<commands::PagePoint> at) override;
  Result<> show_menu_bars(std::shared_ptr<const commands::MenuBars> bars,
                          std::optional<std::string_view> changed_window) override;
  void run_predefined(StandardItem item) override;

 private:
  Owned<GMenu> build(const commands::MenuNode& menu, int level);
  // While a popup is built: its icon items, shown as widgets of their own (a popover menu
  // draws a model item's icon only when it has no text).
  std::vector<std::shared_ptr<commands::MenuNode>>* popup_icon_items_ = nullptr;
  void append_item(GMenu* section, const std::shared_ptr<commands::MenuNode>& item, int level);
  void ensure_action(const std::shared_ptr<commands::MenuNode>& item);
  void drop_actions_of_closed_items();
  void show_in(GtkWindow* window);
  void refresh();
  void schedule_refresh();

  GtkApplication* app_;
  ProductFacts product_;
  std::function<GtkWindow*(std::string_view)> window_of_;
  Owned<GSimpleActionGroup> actions_;
  // The items' actions in `actions_`, by name: each goes once its item has closed, so the
  // group holds no more actions than there are live items that were shown.
  std::map<std::string, std::weak_ptr<commands::MenuNode>, std::less<>> item_actions_;
  std::shared_ptr<Activate> activate_ = std::make_shared<Activate>();
  std::shared_ptr<const commands::MenuBars> bars_ = std::make_shared<const commands::MenuBars>();
  std::set<std::string> accelerated_;  // actions given accelerators by the menu bars
  commands::MenuChanges::Subscription changes_;
  guint refresh_source_ = 0;
};

}  // namespace halvora::shell::gtk
