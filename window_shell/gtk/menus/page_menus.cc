/*
 * Turns trees of menu nodes into GMenu models and shows them as popups over a web view or as menu
 * bars. A model names its items' actions in one shared action group, so building a model also
 * creates or updates those actions, and the window must have the group inserted for them to be
 * found. A choice travels from the action to its node and on to the handler given to
 * `on_activate`, or to `run_predefined` for predefined items. Changes to a menu in the bars are
 * gathered into one idle rebuild; a popup is built anew for each call.
 */
#include "menus/page_menus.h"

#include <webkit/webkit.h>

#include <cmath>

#include "commands/menu_layout.h"
#include "commands/menu_text.h"
#include "menus/accelerators.h"
#include "menus/menu_names.h"
#include "menus/standard_items.h"
#include "toolkit/compat.h"
#include "toolkit/guarded.h"
#include "toolkit/signals.h"
#include "window/window_content.h"

namespace halvora::shell::gtk {
namespace {

using commands::MenuKind;
using commands::MenuNode;

constexpr const char* kGroup = "hvmenu";

// The node with rid 3 gets "i3", the predefined item of value 3 gets "p-3": the prefixes keep the
// two kinds apart in the one group.
std::string item_action(const MenuNode& node) { return "i" + std::to_string(node.rid); }
std::string predefined_action(StandardItem item) {
  return "p-" + std::to_string(static_cast<int>(item));
}

// The popover goes once it has closed; not inside ::closed itself, or the chosen item's
// action is lost.
void unparent_later(GtkWidget* popover) {
  // The idle source holds its own reference, released by `g_object_unref` when the source goes, so
  // the pointer stays valid even if the view drops the popover first.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* widget = static_cast<GtkWidget*>(data);
        // By the time this runs the popover may have lost its parent already, and there is nothing
        // left to undo.
        if (gtk_widget_get_parent(widget) != nullptr) gtk_widget_unparent(widget);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(popover), g_object_unref);
}

// Where the pointer is over `widget`, in the widget's coordinates, if it is known.
std::optional<graphene_point_t> pointer_over(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  if (native == nullptr) return std::nullopt;
  GdkSurface* surface = gtk_native_get_surface(native);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (surface == nullptr || pointer == nullptr) return std::nullopt;
  double sx = 0, sy = 0, tx = 0, ty = 0;
  if (!gdk_surface_get_device_position(surface, pointer, &sx, &sy, nullptr)) return std::nullopt;
  // The device position counts from the surface's corner, which can lie outside the widget because
  // of window shadows. With a transform of 20 a surface x of 120 is 100 in the native widget,
  // which is then converted to `widget`.
  gtk_native_get_surface_transform(native, &tx, &ty);
  return compat::compute_point(GTK_WIDGET(native), widget,
                               {static_cast<float>(sx - tx), static_cast<float>(sy - ty)});
}

// An icon item of a popup: its icon and text on a flat button that carries out the item's
// action and closes the popup, in the place the model kept for it.
void add_icon_item(GtkPopoverMenu* popover, const MenuNode& item) {
  const commands::ImageData& image = item.icon->data();
  // The bytes are a copy, so the texture does not depend on the node's pixels. Rows are four bytes
  // per pixel without padding: 16 pixels make a stride of 64.
  g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  g_autoptr(GdkTexture) texture =
      gdk_memory_texture_new(static_cast<int>(image.width), static_cast<int>(image.height),
                             GDK_MEMORY_R8G8B8A8, bytes, std::size_t{image.width} * 4);
  GtkWidget* icon = gtk_image_new_from_paintable(GDK_PAINTABLE(texture));
  gtk_image_set_pixel_size(GTK_IMAGE(icon), 16);
  // The text says what the item does; a screen reader need not announce a nameless image.
  gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  GtkWidget* label = gtk_label_new(item.label().c_str());
  gtk_widget_set_hexpand(label, TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(box), icon);
  gtk_box_append(GTK_BOX(box), label);
  // To a screen reader it is an item of the menu like its neighbours, named by its text (a
  // button with a box inside would be a nameless push button). The role is only taken at
  // construction.
  GtkWidget* button = GTK_WIDGET(
      g_object_new(GTK_TYPE_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_MENU_ITEM, nullptr));
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 item.label().c_str(), -1);
  gtk_button_set_child(GTK_BUTTON(button), box);
  gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
  gtk_widget_add_css_class(button, "model");
  const std::string action = std::string(kGroup) + "." + item_action(item);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action.c_str());
  gtk_widget_set_sensitive(button, item.enabled);
  GtkWidget* self = GTK_WIDGET(popover);
  // A plain button in a popover runs its action but leaves the popover open, so the click has to
  // close it.
  connect<void(GtkButton*)>(button, "clicked",
                            [self](GtkButton*) { gtk_popover_popdown(GTK_POPOVER(self)); });
  // The id has to equal the "custom" attribute `append_item` wrote for this item; otherwise the
  // popover finds no place for the button.
  gtk_popover_menu_add_child(popover, button, item_action(item).c_str());
}

}  // namespace

GtkMenuBackend::GtkMenuBackend(GtkApplication* app, ProductFacts product,
                               commands::MenuChanges& changes,
                               std::function<GtkWindow*(std::string_view)> window_of)
    : app_(app),
      product_(std::move(product)),
      window_of_(std::move(window_of)),
      actions_(g_simple_action_group_new()) {
  // Predefined items: one action each, carried out here.
  for (int i = 0; i <= static_cast<int>(StandardItem::bring_all_to_front); ++i) {
    // The loop covers the values from 0 to `bring_all_to_front`; an enumerator placed after that
    // one would get no action.
    const auto which = static_cast<StandardItem>(i);
    g_autoptr(GSimpleAction) action =
        g_simple_action_new(predefined_action(which).c_str(), nullptr);
    // Windows can hold the action group longer than this object lives. The weak pointer expires
    // when the destructor resets `activate_`, so a late activation never reaches `this`.
    std::weak_ptr<Activate> alive = activate_;
    connect<void(GSimpleAction*, GVariant*)>(action, "activate",
                                             [this, alive, which](GSimpleAction*, GVariant*) {
                                               if (alive.lock())
                                                 guarded([&] { run_predefined(which); });
                                             });
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(action));
  }
  // Menus are compared by address, so a change to a menu that is in no bar, such as one used only
  // as a popup, causes no rebuild.
  changes_ = changes.subscribe([this](const MenuNode& root) {
    bool shown = bars_->app_menu().get() == &root;
    for (const auto& [label, menu] : bars_->window_menus()) shown = shown || menu.get() == &root;
    if (shown) schedule_refresh();
  });
}

GtkMenuBackend::~GtkMenuBackend() {
  // A pending idle refresh carries a raw pointer to this object and must not run after it is gone.
  if (refresh_source_ != 0) g_source_remove(refresh_source_);
  activate_.reset();
}

// Assigns into the shared object instead of replacing it: actions made earlier hold weak pointers
// to that object and so see the new handler.
void GtkMenuBackend::on_activate(Activate handler) { *activate_ = std::move(handler); }

// Makes the item's action on first use; on later builds it finds the action by name and only
// brings its enabled state and check mark up to date.
void GtkMenuBackend::ensure_action(const std::shared_ptr<MenuNode>& item) {
  const std::string name = item_action(*item);
  GAction* existing = g_action_map_lookup_action(G_ACTION_MAP(actions_.get()), name.c_str());
  GSimpleAction* action = existing != nullptr ? G_SIMPLE_ACTION(existing) : nullptr;
  if (action == nullptr) {
    g_autoptr(GSimpleAction) made =
        item->kind == MenuKind::check
            ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                           g_variant_new_boolean(item->checked))
            : g_simple_action_new(name.c_str(), nullptr);
    action = made;  // borrowed from here on: the group holds it once added
    // Weak on both sides: the action must not keep a closed item alive, since
    // `drop_actions_of_closed_items` recognises closed items by their expired pointers.
    std::weak_ptr<Activate> handler = activate_;
    std::weak_ptr<MenuNode> weak_item = item;
    connect<void(GSimpleAction*, GVariant*)>(action, "activate",
                                             [handler, weak_item](GSimpleAction*, GVariant*) {
                                               auto activate = handler.lock();
                                               auto node = weak_item.lock();
                                               if (activate && *activate && node)
                                                 guarded([&] { (*activate)(node); });
                                             });
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(action));
    item_actions_[name] = item;
  }
  g_simple_action_set_enabled(action, item->enabled);
  if (item->kind == MenuKind::check) {
    // With an "activate" handler connected, GSimpleAction does not flip its state by itself, so
    // the mark shows the node's `checked` as of this call.
    g_simple_action_set_state(action, g_variant_new_boolean(item->checked));
  }
}

void GtkMenuBackend::append_item(GMenu* section, const std::shared_ptr<MenuNode>& item, int level) {
  // GMenu labels read `_` as a mnemonic mark; page texts mean it literally.
  const std::string label = commands::escape_mnemonics(item->label());
  if (item->kind == MenuKind::submenu) {
    // The menu item takes its own reference to the submenu model, so `sub` may let go at the end
    // of the block. A submenu returns early and gets neither action nor accelerator.
    Owned<GMenu> sub = build(*item, level + 1);
    g_autoptr(GMenuItem) entry = g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(sub.get()));
    g_menu_append_item(section, entry);
    return;
  }
  std::string action;
  if (item->kind == MenuKind::predefined) {
    action = std::string(kGroup) + "." + predefined_action(item->predefined);
  } else {
    ensure_action(item);
    action = std::string(kGroup) + "." + item_action(*item);
  }
  g_autoptr(GMenuItem) entry = g_menu_item_new(label.c_str(), action.c_str());
  // Only while a popup is being built: the "custom" attribute reserves a place in the popover, and
  // the item is queued for `add_icon_item` to fill it. In menu bars the item stays a plain text
  // entry.
  if (popup_icon_items_ != nullptr && item->kind == MenuKind::icon && item->icon) {
    g_menu_item_set_attribute(entry, "custom", "s", item_action(*item).c_str());
    popup_icon_items_->push_back(item);
  }
  // This only draws the key beside the text; the binding itself is set in `refresh`, for menu bars
  // only. A key that has no GTK form is left out.
  if (item->accelerator) {
    if (auto accel = to_gtk_accelerator(*item->accelerator)) {
      g_menu_item_set_attribute(entry, "accel", "s", accel->c_str());
    }
  }
  g_menu_append_item(section, entry);
}

void GtkMenuBackend::drop_actions_of_closed_items() {
  // A closed item is in no menu (menus hold their items), so no model built from now on
  // names its action.
  std::erase_if(item_actions_, [this](const auto& entry) {
    // The map entry and the action go together, so a name missing from `item_actions_` does not
    // linger in the group.
    if (!entry.second.expired()) return false;
    g_action_map_remove_action(G_ACTION_MAP(actions_.get()), entry.first.c_str());
    return true;
  });
}

Owned<GMenu> GtkMenuBackend::build(const MenuNode& menu, int level) {
  // Once per model, at the root, before any action of this build is added.
  if (level == 0) drop_actions_of_closed_items();
  Owned<GMenu> out(g_menu_new());
  // The root is level 0. A submenu beyond the limit comes out empty, which also bounds the
  // recursion.
  if (level > commands::MAX_MENU_DEPTH) return out;
  auto is_separator = [](const std::shared_ptr<MenuNode>& item) {
    return item->kind == MenuKind::predefined && item->predefined == StandardItem::separator;
  };
  auto every = [](const std::shared_ptr<MenuNode>&) { return true; };
  for (const auto& items : sections_of(menu.items, is_separator, every)) {
    g_autoptr(GMenu) section = g_menu_new();
    for (const std::shared_ptr<MenuNode>* item : items) append_item(section, *item, level);
    // Separators are not items in a GMenu: the popover draws a line between unlabelled sections
    // instead.
    g_menu_append_section(out.get(), nullptr, G_MENU_MODEL(section));
  }
  return out;
}

void GtkMenuBackend::show_in(GtkWindow* window) {
  // Actions are looked up from a widget upwards, so the window's group serves both its menu bar
  // and a popover below its web view. Inserting it again under the same name just replaces it.
  gtk_widget_insert_action_group(GTK_WIDGET(window), kGroup, G_ACTION_GROUP(actions_.get()));
}

Result<> GtkMenuBackend::popup(std::shared_ptr<MenuNode> menu, std::string_view window_label,
                               std::optional<commands::PagePoint> at) {
  GtkWindow* window = window_of_(window_label);
  if (window == nullptr) return fail("no window labelled '" + std::string(window_label) + "'");
  WebKitWebView* view = web_view_of(window);
  if (view == nullptr) return fail("the window has no web view");
  show_in(window);

  // Stays at the view's top left corner if no point is given and the pointer's position is
  // unknown.
  GdkRectangle point{0, 0, 1, 1};
  if (at) {
    // Page points are CSS pixels; the view shows them scaled by its zoom level.
    const double zoom = webkit_web_view_get_zoom_level(view);
    // At zoom 1.5 a page x of 101 is 151.5 in the view, rounded to 152.
    point.x = static_cast<int>(std::lround(at->x * zoom));
    point.y = static_cast<int>(std::lround(at->y * zoom));
  } else if (auto pointer = pointer_over(GTK_WIDGET(view))) {
    point.x = static_cast<int>(std::lround(pointer->x));
    point.y = static_cast<int>(std::lround(pointer->y));
  }

  std::vector<std::shared_ptr<MenuNode>> icon_items;
  // Points at a local, so it is set just for this build and cleared right after; left set, a later
  // `refresh` would mark menu bar items as custom and write to a dead vector.
  popup_icon_items_ = &icon_items;
  Owned<GMenu> model = build(*menu, 0);
  popup_icon_items_ = nullptr;
  GtkWidget* popover =
      gtk_popover_menu_new_from_model_full(G_MENU_MODEL(model.get()), GTK_POPOVER_MENU_NESTED);
  // The places for custom children exist only once the popover has been made from the model.
  for (const auto& item : icon_items) add_icon_item(GTK_POPOVER_MENU(popover), *item);
  // Has to come before the popover is shown, as the naming hangs on its "map" signal.
  name_menu_items_when_shown(popover);
  // The view now holds the popover until it is unparented, which the "closed" handler arranges.
  gtk_widget_set_parent(popover, GTK_WIDGET(view));
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &point);
  // The menu's nodes live as long as the popover shows them.
  connect<void(GtkPopover*)>(popover, "closed",
                             [menu](GtkPopover* self) { unparent_later(GTK_WIDGET(self)); });
  // Returns without waiting for a choice; that arrives later through the item's action.
  gtk_popover_popup(GTK_POPOVER(popover));
  return {};
}

Result<> GtkMenuBackend::show_menu_bars(std::shared_ptr<const commands::MenuBars> bars,
                                        std::optional<std::string_view> changed_window) {
  // Checked first, so that a failure leaves the bars shown so far untouched.
  if (changed_window && window_of_(*changed_window) == nullptr) {
    return fail("no window labelled '" + std::string(*changed_window) + "'");
  }
  bars_ = std::move(bars);
  refresh();
  return {};
}

void GtkMenuBackend::schedule_refresh() {
  // Several changes before the main loop is idle lead to a single rebuild.
  if (refresh_source_ != 0) return;
  refresh_source_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkMenuBackend*>(data);
        // Cleared before the rebuild, so that a change during it can schedule another and the
        // destructor does not remove a finished source.
        self->refresh_source_ = 0;
        guarded([&] { self->refresh(); });
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkMenuBackend::refresh() {
  // Accelerators of the menu bars shown before.
  for (const std::string& detailed : accelerated_) {
    const char* none[] = {nullptr};
    gtk_application_set_accels_for_action(app_, detailed.c_str(), none);
  }
  accelerated_.clear();
  // Walks the tree depth first; a lambda cannot name itself, so it is handed in as `self`.
  auto accelerate = [this](const MenuNode& root, auto& self) -> void {
    for (const auto& item : root.items) {
      if (item->is_container()) {
        self(*item, self);
      } else if (item->accelerator && item->kind != MenuKind::predefined) {
        if (auto accel = to_gtk_accelerator(*item->accelerator)) {
          const std::string detailed = std::string(kGroup) + "." + item_action(*item);
          const char* accels[] = {accel->c_str(), nullptr};
          gtk_application_set_accels_for_action(app_, detailed.c_str(), accels);
          accelerated_.insert(detailed);
        }
      }
    }
  };

  const std::shared_ptr<MenuNode>& app_menu = bars_->app_menu();
  Owned<GMenu> app_model = app_menu ? build(*app_menu, 0) : Owned<GMenu>();
  if (app_menu) accelerate(*app_menu, accelerate);
  // Each window's own model, kept until the bars have been built from them.
  std::vector<Owned<GMenu>> own_models;
  gtk::show_menu_bars(app_, G_MENU_MODEL(app_model.get()), [&](GtkWindow* window) -> GMenuModel* {
    GMenu* own = nullptr;
    for (const auto& [label, menu] : bars_->window_menus()) {
      // A label without a window gives null here and matches nothing, so its menu is skipped.
      if (window_of_(label) == window) {
        own_models.push_back(build(*menu, 0));
        // The vector may move its owners as it grows, but the models they point to stay where they
        // are.
        own = own_models.back().get();
        accelerate(*menu, accelerate);
      }
    }
    // The group is needed only where one of these menus can appear; a null result tells that the
    // window has no menu of its own.
    if (own != nullptr || app_model) show_in(window);
    return G_MENU_MODEL(own);
  });
}

void GtkMenuBackend::run_predefined(StandardItem item) { run_standard_item(app_, item, product_); }

}  // namespace halvora::shell::gtk
