/*
 * Turns the shell's menu description into a GMenu model plus application actions, and shows it as
 * the application's menu bar. Each item becomes an action on the application and a menu entry that
 * refers to it as "app." and the action's name; shortcuts are bound to that same prefixed name.
 * Custom items report their identifier to one shared callback, while standard items run built-in
 * behaviour. The bar is shown only after every submenu has been built, so an invalid item leaves
 * the displayed bar as it was.
 */
#include "menus/menu_bar.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "commands/menu_layout.h"
#include "menus/accelerators.h"
#include "menus/standard_items.h"
#include "toolkit/guarded.h"
#include "toolkit/signals.h"
#include "window/window_content.h"

namespace halvora::shell::gtk {
namespace {

struct StandardAction {
  const char* action;  // application action name
  const char* label;   // "%s" stands for the product name
  const char* accel;   // GTK syntax, or nullptr
};

// The one table for standard items: shown() uses an empty result to filter an item out, and
// add_standard_item uses it to add nothing.
std::optional<StandardAction> standard_action(StandardItem item) {
  switch (item) {
    case StandardItem::about:
      return StandardAction{"about", "About %s", nullptr};
    case StandardItem::hide:
      return StandardAction{"hide", "Hide %s", nullptr};
    case StandardItem::quit:
      return StandardAction{"quit", "Quit %s", "<Control>q"};
    case StandardItem::close_window:
      return StandardAction{"close-window", "Close Window", "<Control>w"};
    case StandardItem::cut:
      return StandardAction{"cut", "Cut", "<Control>x"};
    case StandardItem::copy:
      return StandardAction{"copy", "Copy", "<Control>c"};
    case StandardItem::paste:
      return StandardAction{"paste", "Paste", "<Control>v"};
    case StandardItem::select_all:
      return StandardAction{"select-all", "Select All", "<Control>a"};
    case StandardItem::undo:
      return StandardAction{"undo", "Undo", nullptr};
    case StandardItem::redo:
      return StandardAction{"redo", "Redo", nullptr};
    case StandardItem::minimize:
      return StandardAction{"minimize", "Minimize", nullptr};
    case StandardItem::maximize:
      return StandardAction{"maximize", "Maximize", nullptr};
    case StandardItem::fullscreen:
      return StandardAction{"fullscreen", "Toggle Full Screen", nullptr};
    case StandardItem::separator:  // the shell's own menu writes separators as separator()
    case StandardItem::services:
    case StandardItem::hide_others:
    case StandardItem::show_all:
    case StandardItem::bring_all_to_front:
      return std::nullopt;  // no meaning on a GTK desktop
  }
  // The switch has no default, so a compiler can warn about an unhandled item; this covers values
  // outside the enumeration.
  return std::nullopt;
}

void add_action(GtkApplication* app, const char* name, std::function<void()> activate) {
  g_autoptr(GSimpleAction) action = g_simple_action_new(name, nullptr);
  connect<void(GSimpleAction*, GVariant*)>(
      action, "activate",
      [activate = std::move(activate)](GSimpleAction*, GVariant*) { guarded(activate); });
  // The map takes its own reference, so the local one can be released on return. An action already
  // registered under this name is replaced.
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
}

// Replaces whatever shortcuts the action had, so callers pass the complete list at once.
void set_accels(GtkApplication* app, const std::string& detailed,
                const std::vector<std::string>& accels) {
  std::vector<const char*> list;
  for (const std::string& accel : accels) list.push_back(accel.c_str());
  // GTK reads the array up to a null entry. The other pointers borrow from `accels`, which
  // outlives the call.
  list.push_back(nullptr);
  gtk_application_set_accels_for_action(app, detailed.c_str(), list.data());
}

// Items this desktop can show: every custom item, and the standard items it has a
// counterpart for (not Services, Hide Others, Show All).
bool shown(const MenuItem& item) {
  return item.kind == MenuItem::Kind::custom || standard_action(item.standard).has_value();
}

using Reporter = std::shared_ptr<std::function<void(const std::string&)>>;

Result<> add_custom_item(GtkApplication* app, GMenu* section, const MenuItem& item,
                         const Reporter& report) {
  // Action names allow letters, digits, '-' and '.': "file_print" acts as
  // "app.file-print".
  std::string action = item.id;
  std::replace(action.begin(), action.end(), '_', '-');
  if (item.id.empty() || !g_action_name_is_valid(action.c_str()) || item.label.empty()) {
    return fail("menu item '" + item.id + "' needs a valid identifier and a label");
  }
  // The callback gets the identifier as written, "file_print", not the action name "file-print".
  // An empty callback makes activation do nothing.
  add_action(app, action.c_str(), [report, id = item.id] {
    if (*report) (*report)(id);
  });
  g_menu_append(section, item.label.c_str(), ("app." + action).c_str());
  // The portable shortcut and the extra ones, each that this desktop can bind, once.
  std::vector<std::string> accels;
  // The item's main shortcut goes first because GTK treats the first one bound as primary and may
  // display it beside the label.
  std::vector<std::string> texts{item.accelerator};
  texts.insert(texts.end(), item.extra_accelerators.begin(), item.extra_accelerators.end());
  for (const std::string& text : texts) {
    auto accel = to_gtk_accelerator(text);
    // Duplicates are compared after conversion, so two portable spellings that give the same GTK
    // text are bound once.
    if (accel && std::find(accels.begin(), accels.end(), *accel) == accels.end()) {
      accels.push_back(*accel);
    }
  }
  // An empty list would clear shortcuts already bound to this action name.
  if (!accels.empty()) set_accels(app, "app." + action, accels);
  return {};
}

void add_standard_item(GtkApplication* app, GMenu* section, StandardItem which,
                       const config::ShellConfig& config) {
  auto standard = standard_action(which);
  if (!standard) return;
  // `config` is captured by reference and read on activation, so it must outlive the action.
  add_action(app, standard->action, [app, which, &config] {
    run_standard_item(app, which, ProductFacts{config.product_name, config.version});
  });
  // The table's label is the format string: for a product named "Notes", "About %s" becomes "About
  // Notes", while "Copy" leaves the argument unused.
  g_autofree char* label = g_strdup_printf(standard->label, config.product_name.c_str());
  g_menu_append(section, label, (std::string("app.") + standard->action).c_str());
  if (standard->accel != nullptr) {
    set_accels(app, std::string("app.") + standard->action, {standard->accel});
  }
}

}  // namespace

Result<> install_menu(GtkApplication* app, const Menu& menu, const config::ShellConfig& config,
                      std::function<void(const std::string& id)> on_custom) {
  // Shared by the custom items' handlers, which still need the callback after this function has
  // returned.
  auto report = std::make_shared<std::function<void(const std::string&)>>(std::move(on_custom));
  g_autoptr(GMenu) bar = g_menu_new();
  for (const Submenu& submenu : menu.submenus) {
    if (submenu.label.empty()) return fail("a submenu needs a label");
    g_autoptr(GMenu) sub = g_menu_new();
    for (const commands::MenuSection& items : commands::menu_sections(submenu.items, shown)) {
      g_autoptr(GMenu) section = g_menu_new();
      for (const MenuItem* item : items) {
        if (item->kind == MenuItem::Kind::custom) {
          if (auto added = add_custom_item(app, section, *item, report); !added) return added;
        } else {
          add_standard_item(app, section, item->standard, config);
        }
      }
      // Sections carry no heading; GTK sets neighbouring ones apart itself, so no separator items
      // are added.
      g_menu_append_section(sub, nullptr, G_MENU_MODEL(section));
    }
    g_menu_append_submenu(bar, submenu.label.c_str(), G_MENU_MODEL(sub));
  }
  show_menu_bars(app, G_MENU_MODEL(bar));
  return {};
}

}  // namespace halvora::shell::gtk
