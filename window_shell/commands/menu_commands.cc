/*
 * Carries out the menu commands that pages call. A handler reads its JSON arguments, finds the
 * nodes they name through the MenuStore, then changes the tree or the record of menu bars and
 * answers in JSON. The handlers and the backend's activation callback work on one MenuState, made
 * in add_menu_commands. Setters write a node's field themselves and must call store.changed()
 * afterwards, while inserting and removing go through store methods that do so on their own. A new
 * menu bar is set on a copy of the record, shown by the backend, and recorded only if that
 * succeeds.
 */
#include "menu_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "commands/arguments.h"
#include "commands/command_family.h"
#include "image_commands.h"

namespace halvora::shell::commands {
namespace {

// The backend is held by reference and must outlive this state, while the backend's activation
// callback holds a share of the state.
struct MenuState {
  MenuState(ResourceTable& resources, MenuChanges& changes, MenuBackend& backend,
            std::string product)
      : store(resources, changes), shown(backend), product(std::move(product)) {}
  MenuStore store;
  MenuBackend& shown;
  const std::string product;
  // Starts as an empty record, not null, so that the first command that sets a bar can copy it.
  // The record is const because the backend keeps the same object: a change is made on a copy.
  std::shared_ptr<const MenuBars> bars = std::make_shared<const MenuBars>();
  EmitEvent emit;
};

// Far beyond any screen, and well within an int.
constexpr double MAX_POINT = 1.0e9;

// What a page needs to name the node in later calls (rid) and to match it with activation events
// (id).
Json handle(const MenuNode& node) { return Json{{"rid", node.rid}, {"id", node.id}}; }

// No menu before becomes a JSON null.
Json previous(const std::shared_ptr<MenuNode>& node) { return node ? handle(*node) : Json(); }

// The window a command is about: the "window" argument, else the caller's.
Result<std::string> window_of(const CallContext& context, const Json& a) {
  HALVORA_TRY(window, optional_string_arg(a, "window"));
  return window.value_or(context.window_label);
}

// The node named by "rid".
Result<std::shared_ptr<MenuNode>> node_of(MenuState& s, const Json& a) {
  HALVORA_TRY(rid, resource_id_arg(a, "rid"));
  return s.store.node(rid);
}

// The menu or submenu named by "rid".
Result<std::shared_ptr<MenuNode>> container_of(MenuState& s, const Json& a) {
  HALVORA_TRY(rid, resource_id_arg(a, "rid"));
  return s.store.container(rid);
}

// An item that is not a menu (text, enabled... are about items and submenus).
Result<std::shared_ptr<MenuNode>> item_of(MenuState& s, const Json& a) {
  auto node = node_of(s, a);
  if (node && (*node)->kind == MenuKind::menu) return fail("a menu has no such property");
  return node;
}

// A failed lookup passes through with its own error; only a node that was found is tested for its
// kind.
Result<std::shared_ptr<MenuNode>> check_of(MenuState& s, const Json& a) {
  auto node = node_of(s, a);
  if (node && (*node)->kind != MenuKind::check) {
    return fail("menu item " + std::to_string((*node)->rid) + " is not a check item");
  }
  return node;
}

// A menu that may be a menu bar.
Result<std::shared_ptr<MenuNode>> bar_of(MenuState& s, const Json& a) {
  HALVORA_TRY(menu, container_of(s, a));
  if (menu->kind != MenuKind::menu) return fail("only a menu can be the menu bar");
  return menu;
}

// The optional "at": a page point {x, y}.
Result<std::optional<PagePoint>> point_of(const Json& a) {
  // An empty result is no error: the backend then opens the popup where the pointer is.
  if (!a.contains("at") || a["at"].is_null()) return std::nullopt;
  const Json& point = a["at"];
  HALVORA_TRY(x, optional_number_arg(point, "x", -MAX_POINT, MAX_POINT));
  HALVORA_TRY(y, optional_number_arg(point, "y", -MAX_POINT, MAX_POINT));
  // Both coordinates are needed: {x: 5} alone is refused, not completed with y = 0.
  if (!point.is_object() || !x || !y) return argument_error("at", "must be {x, y}");
  return PagePoint{*x, *y};
}

// Missing options become a JSON null, which the store takes as "none given"; kinds that need an
// option, such as a submenu its text, are refused there.
Result<Json> new_node(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(kind_name, string_arg(a, "kind"));
  auto kind = menu_kind_from_name(kind_name);
  if (!kind) return fail("unknown menu item kind '" + kind_name + "'");
  const Json options = a.contains("options") ? a["options"] : Json();
  HALVORA_TRY(node, s.store.create(*kind, options));
  return handle(*node);
}

Result<Json> create_default(MenuState& s, const CallContext&, const Json&) {
  HALVORA_TRY(node, create_default_menu(s.store, s.product));
  return handle(*node);
}

enum class Place { at_end, at_start, at_position };

// The common part of append, prepend and insert, which differ only in the position they give to
// the store. For a menu of 3 items, append gives 3 and prepend 0.
Result<Json> insert_items(MenuState& s, const Json& a, Place place) {
  HALVORA_TRY(parent, container_of(s, a));
  if (!a.contains("items")) return missing_argument("items");
  std::size_t position = place == Place::at_end ? parent->items.size() : 0;
  if (place == Place::at_position) {
    // The upper limit only bounds the number; the store cuts a position past the end down to the
    // end, so 10 in a menu of 3 items appends.
    HALVORA_TRY(p, integer_arg(a, "position", 0, 1'000'000));
    position = static_cast<std::size_t>(p);
  }
  HALVORA_TRY_DO(s.store.insert(*parent, a["items"], position));
  return Json();
}

Result<Json> append(MenuState& s, const CallContext&, const Json& a) {
  return insert_items(s, a, Place::at_end);
}

Result<Json> prepend(MenuState& s, const CallContext&, const Json& a) {
  return insert_items(s, a, Place::at_start);
}

Result<Json> insert(MenuState& s, const CallContext&, const Json& a) {
  return insert_items(s, a, Place::at_position);
}

// Looks among the direct items of the menu only, so an item inside one of its submenus has to be
// removed from that submenu. The node is taken out of the list but not dropped from the resource
// table, so its rid can be inserted again.
Result<Json> remove(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(parent, container_of(s, a));
  HALVORA_TRY(rid, resource_id_arg(a, "item"));
  HALVORA_TRY(item, s.store.node(rid));
  if (!s.store.remove(*parent, *item)) {
    return fail("menu item " + std::to_string(rid) + " is not in menu " +
                std::to_string(parent->rid));
  }
  return Json();
}

// A position past the end answers null and changes nothing, unlike remove, which fails for an item
// that is not there.
Result<Json> remove_at(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(parent, container_of(s, a));
  HALVORA_TRY(p, integer_arg(a, "position", 0, 1'000'000));
  auto item = s.store.remove_at(*parent, static_cast<std::size_t>(p));
  return item ? MenuStore::describe(*item) : Json();
}

// Describes the direct items; a submenu among them lists its own items as rids, for which the page
// asks again.
Result<Json> items(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(parent, container_of(s, a));
  Json out = Json::array();
  for (const auto& item : parent->items) out.push_back(MenuStore::describe(*item));
  return out;
}

// Nothing keeps page identifiers unique, so with duplicates the first one met depth first is
// answered.
Result<Json> get(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(parent, container_of(s, a));
  HALVORA_TRY(id, string_arg(a, "id"));
  auto item = parent->find(id);
  return item ? MenuStore::describe(*item) : Json();
}

// Answers what the item shows: a predefined Copy item without a text of its own answers "Copy",
// not an empty string.
Result<Json> get_text(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(item, item_of(s, a));
  return Json(item->label());
}

// The arguments are read before the item is touched, so a wrong one changes nothing. An empty text
// gives a predefined item its own label back.
Result<Json> set_text(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(item, item_of(s, a));
  HALVORA_TRY(text, string_arg(a, "text"));
  item->text = std::move(text);
  s.store.changed(*item);
  return Json();
}

Result<Json> is_enabled(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(item, item_of(s, a));
  return Json(item->enabled);
}

Result<Json> set_enabled(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(item, item_of(s, a));
  HALVORA_TRY(enabled, bool_arg(a, "enabled"));
  item->enabled = enabled;
  s.store.changed(*item);
  return Json();
}

Result<Json> is_checked(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(item, check_of(s, a));
  return Json(item->checked);
}

// Sends no event to pages: MENU_EVENT goes out for a user's choice, not for a change that a page
// makes.
Result<Json> set_checked(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(item, check_of(s, a));
  HALVORA_TRY(checked, bool_arg(a, "checked"));
  item->checked = checked;
  s.store.changed(*item);
  return Json();
}

// A null accelerator leaves the field empty, which takes the shortcut away.
Result<Json> set_accelerator(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(item, item_of(s, a));
  HALVORA_TRY(accelerator, optional_string_arg(a, "accelerator"));
  item->accelerator = std::move(accelerator);
  s.store.changed(*item);
  return Json();
}

Result<Json> set_icon(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(item, item_of(s, a));
  if (item->kind != MenuKind::icon) {
    return fail("menu item " + std::to_string(item->rid) + " is not an icon item");
  }
  // Stays null when "icon" is absent or null, and the assignment below then removes the icon the
  // item had. Otherwise the item shares ownership of the image.
  std::shared_ptr<Image> icon;
  if (a.contains("icon") && !a["icon"].is_null()) {
    HALVORA_TRY(image, image_argument(s.store.resources(), a, "icon"));
    icon = std::move(image);
  }
  item->icon = std::move(icon);
  s.store.changed(*item);
  return Json();
}

// Takes a submenu as well as a menu, whereas a menu bar must be a menu (bar_of). The answer does
// not tell what was chosen; that comes later as an event.
Result<Json> popup(MenuState& s, const CallContext& context, const Json& a) {
  HALVORA_TRY(menu, container_of(s, a));
  HALVORA_TRY(window, window_of(context, a));
  HALVORA_TRY(at, point_of(a));
  HALVORA_TRY_DO(s.shown.popup(menu, window, at));
  return Json();
}

// Shows `bars`, which hold `menu` now instead of `before`.
Result<Json> show_bars(MenuState& s, std::shared_ptr<MenuBars> bars,
                       const std::optional<std::string>& window,
                       const std::shared_ptr<MenuNode>& before) {
  // The backend comes first because it can refuse, for example an unknown window. The record then
  // still names the bars that are on screen, and the next command starts from those.
  HALVORA_TRY_DO(s.shown.show_menu_bars(bars, window));
  s.bars = std::move(bars);
  return previous(before);
}

Result<Json> set_as_app_menu(MenuState& s, const CallContext&, const Json& a) {
  HALVORA_TRY(menu, bar_of(s, a));
  // Copies the record but not the menus: both records share the same nodes, so later changes
  // inside a menu show through either.
  auto bars = std::make_shared<MenuBars>(*s.bars);
  auto before = bars->set_app_menu(menu);
  return show_bars(s, std::move(bars), std::nullopt, before);
}

// With application menu 5 and no bar of its own, a window given menu 8 answers the handle of 5;
// given 9 next, it answers that of 8.
Result<Json> set_as_window_menu(MenuState& s, const CallContext& context, const Json& a) {
  HALVORA_TRY(menu, bar_of(s, a));
  HALVORA_TRY(window, window_of(context, a));
  auto bars = std::make_shared<MenuBars>(*s.bars);
  auto before = bars->set_window_menu(window, menu);
  return show_bars(s, std::move(bars), window, before);
}

// The application's Help and Window menus of macOS: nothing to do on this desktop.
Result<Json> macos_only_menu(MenuState& s, const CallContext&, const Json& a) {
  // The rid is still checked, so a wrong one fails here too instead of passing unnoticed.
  HALVORA_TRY_DO(container_of(s, a));
  return Json();
}

// Pairs the name a page calls with its handler; a handler without a row here cannot be called.
constexpr CommandRow<MenuState> MENU_COMMANDS[] = {
    {"new", new_node},
    {"create_default", create_default},
    {"append", append},
    {"prepend", prepend},
    {"insert", insert},
    {"remove", remove},
    {"remove_at", remove_at},
    {"items", items},
    {"get", get},
    {"text", get_text},
    {"set_text", set_text},
    {"is_enabled", is_enabled},
    {"set_enabled", set_enabled},
    {"is_checked", is_checked},
    {"set_checked", set_checked},
    {"set_accelerator", set_accelerator},
    {"set_icon", set_icon},
    {"popup", popup},
    {"set_as_app_menu", set_as_app_menu},
    {"set_as_window_menu", set_as_window_menu},
    {"set_as_help_menu_for_nsapp", macos_only_menu},
    {"set_as_windows_menu_for_nsapp", macos_only_menu},
};

}  // namespace

// The answer is the application's old menu only; the windows' own bars that go are not reported.
std::shared_ptr<MenuNode> MenuBars::set_app_menu(std::shared_ptr<MenuNode> menu) {
  window_menus_.clear();  // every window shows the application's menu now
  return std::exchange(app_menu_, std::move(menu));
}

std::shared_ptr<MenuNode> MenuBars::set_window_menu(const std::string& label,
                                                    std::shared_ptr<MenuNode> menu) {
  // A label seen for the first time gets an empty slot here, which means that the window showed
  // the application's menu until now. The old value must be copied before the slot is overwritten.
  auto& slot = window_menus_[label];
  auto before = slot ? slot : app_menu_;
  slot = std::move(menu);
  return before;
}

// Called for choices made in the backend's menus. A null or disabled item is ignored entirely: no
// flip and no event.
void report_menu_activation(MenuStore& store, const std::shared_ptr<MenuNode>& item,
                            const EmitEvent& emit) {
  if (!item || !item->enabled) return;
  Json payload{{"id", item->id}, {"rid", item->rid}};
  if (item->kind == MenuKind::check) {
    // Flipped before the event is sent, so "checked" carries the new state: an unchecked item
    // reports true. Shown menus are told of the change before pages are.
    item->checked = !item->checked;
    payload["checked"] = item->checked;
    store.changed(*item);
  }
  // Without an emit function a check item still flips; only the event is left out.
  if (emit) emit(MENU_EVENT, payload);
}

void add_menu_commands(CommandTable& table, ResourceTable& resources, MenuChanges& changes,
                       MenuBackend& backend, EmitEvent emit, std::string product) {
  auto state = std::make_shared<MenuState>(resources, changes, backend, std::move(product));
  // Set before the callback below is registered, since that reads it for each activation.
  state->emit = std::move(emit);
  // The backend holds the state as long as it may report choices.
  backend.on_activate([state](const std::shared_ptr<MenuNode>& item) {
    report_menu_activation(state->store, item, state->emit);
  });
  CommandFamily(table, "menu").add_rows<MenuState>(state, MENU_COMMANDS);
}

}  // namespace halvora::shell::commands
