/*
 * Turns page calls into tray items that live in the resource table. A `new` call is parsed into a
 * TrayState, handed to the backend, and answered from the backend's callback, which stores the
 * finished icon as a TrayItem. The setters find that item by rid, change its TrayState and then
 * pass the whole state to the icon. The id index holds its items weakly, so it never keeps a
 * closed item alive. The command handlers share one Trays object, while the callbacks given to the
 * backend hold it weakly.
 */
#include "tray_commands.h"

#include <map>
#include <memory>
#include <set>
#include <string>

#include "commands/arguments.h"
#include "commands/command_family.h"
#include "image_commands.h"
#include "menu_backend.h"

namespace halvora::shell::commands {
namespace {

// Joins the state the page asked for with the icon that shows it; the setters change `state` first
// and then update `icon` from it.
class TrayItem final : public Resource {
 public:
  // Zero until keep_item has the item in the resource table.
  ResourceId rid = 0;
  TrayState state;
  std::unique_ptr<TrayIcon> icon;
  // Set by watch_menu once the item is registered; its callback refers back to the item only
  // weakly.
  MenuChanges::Subscription menu_changes;
};

// What the item's event handlers know of it; filled in once it exists.
struct TrayLink {
  std::string id;
  // While this is zero the page has no id for the item, and clicks are dropped.
  ResourceId rid = 0;
};

// `resources` and `backend` are plain references, so both must outlive the handlers that
// add_tray_commands registers.
struct Trays {
  Trays(ResourceTable& r, MenuChanges& c, TrayBackend& b) : resources(r), backend(b), store(r, c) {}
  ResourceTable& resources;
  TrayBackend& backend;
  MenuStore store;
  EmitEvent emit;
  std::map<std::string, std::weak_ptr<TrayItem>, std::less<>> by_id;
  std::set<std::string, std::less<>> pending;  // ids whose `new` has not answered yet
  std::uint64_t made = 0;

  // Gives the live item for an id, or null. An entry whose item is gone is dropped on the way, so
  // the id can be used again.
  std::shared_ptr<TrayItem> find(std::string_view id) {
    auto it = by_id.find(id);
    if (it == by_id.end()) return nullptr;
    auto item = it->second.lock();
    if (item == nullptr) by_id.erase(it);  // closed through resources|close
    return item;
  }
};

// A missing key and an explicit null both succeed with a null pointer, which means "no icon". An
// error comes only from a value that is present but unusable.
Result<std::shared_ptr<Image>> optional_image(ResourceTable& resources, const Json& a,
                                              std::string_view key) {
  if (!a.contains(key) || a[key].is_null()) return std::shared_ptr<Image>();
  return image_argument(resources, a, key);
}

// Follows the same rule as optional_image: no rid means no menu, while a rid that is given must
// pass store.container.
Result<std::shared_ptr<MenuNode>> optional_menu(MenuStore& store, const Json& a,
                                                std::string_view key) {
  HALVORA_TRY(rid, optional_resource_id_arg(a, key));
  if (!rid) return std::shared_ptr<MenuNode>();
  return store.container(*rid);
}

// Follows changes inside the item's menu.
void watch_menu(MenuChanges& changes, const std::shared_ptr<TrayItem>& item) {
  // A strong pointer here would let the item's own subscription keep the item alive.
  std::weak_ptr<TrayItem> weak = item;
  item->menu_changes = changes.subscribe([weak](const MenuNode& root) {
    auto live = weak.lock();
    // The changed root is compared with the menu the item has at that moment. After set_menu the
    // same subscription therefore follows the new menu and ignores the old one.
    if (live && live->icon && live->state.menu.get() == &root) live->icon->menu_changed();
  });
}

// The item `new` asks for, with its defaults; an id already taken is refused.
Result<TrayState> new_state(Trays& trays, const Json& a) {
  HALVORA_TRY(id, optional_string_arg(a, "id"));
  HALVORA_TRY(icon, optional_image(trays.resources, a, "icon"));
  HALVORA_TRY(menu, optional_menu(trays.store, a, "menu"));
  HALVORA_TRY(tooltip, optional_string_arg(a, "tooltip"));
  HALVORA_TRY(title, optional_string_arg(a, "title"));
  HALVORA_TRY(on_left, optional_bool_arg(a, "menu_on_left_click"));
  HALVORA_TRY(as_template, optional_bool_arg(a, "icon_as_template"));
  HALVORA_TRY(temp_dir, optional_string_arg(a, "temp_dir_path"));
  TrayState state;
  // The argument of value_or is evaluated even when the page gave an id, so the counter grows on
  // each call that gets this far: after a first `new` with id "a", a second one without an id
  // becomes "tray-2".
  state.id = id.value_or("tray-" + std::to_string(++trays.made));
  if (state.id.empty()) return fail("a tray item's id cannot be empty");
  // Generated ids are checked too, because a page may have chosen "tray-2" itself. `pending`
  // covers items whose icon is still being made and which are not in by_id yet.
  if (trays.find(state.id) != nullptr || trays.pending.contains(state.id)) {
    return fail("a tray item with id '" + state.id + "' exists already");
  }
  state.icon = std::move(icon);
  state.menu = std::move(menu);
  state.tooltip = tooltip.value_or("");
  state.title = title.value_or("");
  state.menu_on_left_click = on_left.value_or(true);
  state.icon_as_template = as_template.value_or(false);
  state.temp_dir_path = std::move(temp_dir);
  return state;
}

// What the item reports: clicks as tray events, chosen menu items as menu events.
TrayEvents events_of(const std::weak_ptr<Trays>& weak_trays, std::shared_ptr<TrayLink> link) {
  TrayEvents events;
  events.click = [weak_trays, link](const TrayClick& click) {
    auto t = weak_trays.lock();
    // The backend receives these events before the item is registered, so a click may come while
    // the rid is still zero. There is nothing valid to report then.
    if (!t || !t->emit || link->rid == 0) return;
    t->emit(TRAY_EVENT, Json{{"id", link->id},
                             {"rid", link->rid},
                             {"button", click.button},
                             {"position", {{"x", click.x}, {"y", click.y}}}});
  };
  events.menu_item = [weak_trays](const std::shared_ptr<MenuNode>& item) {
    if (auto t = weak_trays.lock()) report_menu_activation(t->store, item, t->emit);
  };
  return events;
}

// Keeps the icon the backend made as a resource and answers {rid, id}.
Result<Json> keep_item(Trays& trays, const TrayState& state, TrayLink& link,
                       Result<std::unique_ptr<TrayIcon>> icon) {
  // Done before the result is looked at, so that a failed creation frees the id for another try.
  trays.pending.erase(state.id);
  if (!icon) return std::unexpected(std::move(icon).error());
  auto item = std::make_shared<TrayItem>();
  item->state = state;
  item->icon = std::move(*icon);
  HALVORA_TRY(rid, trays.resources.add(item));  // on an error the item leaves with it
  // The link is shared with the click handler, so clicks are reported from here on.
  link.rid = item->rid = rid;
  trays.by_id[state.id] = item;
  watch_menu(trays.store.changes(), item);
  return Json{{"rid", link.rid}, {"id", state.id}};
}

// `new` answers once the backend has made the icon, or could not.
void new_item(const std::shared_ptr<Trays>& trays, const Json& a, Reply reply) {
  auto state = new_state(*trays, a);
  if (!state) return reply(std::unexpected(std::move(state).error()));
  auto link = std::make_shared<TrayLink>();
  link->id = state->id;
  std::weak_ptr<Trays> weak_trays = trays;
  // Must come before create, which may run its callback within the call. If the id were inserted
  // afterwards, keep_item would already have erased it, and it would stay pending and be refused
  // from then on.
  trays->pending.insert(state->id);
  // The callback takes its own copy of the state, since the local one is gone if the backend
  // answers later from the event loop.
  trays->backend.create(
      *state, events_of(weak_trays, link),
      [weak_trays, state = *state, link, reply](Result<std::unique_ptr<TrayIcon>> icon) {
        if (auto t = weak_trays.lock()) reply(keep_item(*t, state, *link, std::move(icon)));
      });
}

// Fails when no tray item belongs to the rid, so callers can use the pointer without a null check.
Result<std::shared_ptr<TrayItem>> item_of(Trays& trays, const Json& a) {
  HALVORA_TRY(rid, resource_id_arg(a, "rid"));
  auto item = trays.resources.get<TrayItem>(rid);
  if (item == nullptr) return fail("no tray item with id " + std::to_string(rid));
  return item;
}

// An unknown id is an ordinary answer here, null, whereas remove_by_id reports it as an error.
Result<Json> get_by_id(Trays& trays, const CallContext&, const Json& a) {
  HALVORA_TRY(id, string_arg(a, "id"));
  auto item = trays.find(id);
  if (item == nullptr) return Json();
  return Json{{"rid", item->rid}, {"id", item->state.id}};
}

// The local `item` holds a strong reference across both removals, so its rid can still be read
// after the index entry is erased. If that is the last reference, the icon goes when the function
// returns.
Result<Json> remove_by_id(Trays& trays, const CallContext&, const Json& a) {
  HALVORA_TRY(id, string_arg(a, "id"));
  auto item = trays.find(id);
  if (item == nullptr) return fail("no tray item with id '" + id + "'");
  trays.by_id.erase(id);
  // The table's reference goes; the icon leaves the desktop with the item.
  trays.resources.close(item->rid);
  return Json();
}

// The setters: each changes the item named by "rid", which then shows the change.
using Change = Result<> (*)(Trays& trays, TrayState& state, const Json& a);

// A missing or null "icon" removes the current one.
Result<> set_icon(Trays& trays, TrayState& state, const Json& a) {
  HALVORA_TRY(icon, optional_image(trays.resources, a, "icon"));
  state.icon = std::move(icon);
  return {};
}

Result<> set_icon_as_template(Trays&, TrayState& state, const Json& a) {
  HALVORA_TRY(as_template, bool_arg(a, "as_template"));
  state.icon_as_template = as_template;
  return {};
}

// Both arguments are read before either is stored, so a bad "as_template" leaves the old icon in
// place.
Result<> set_icon_with_as_template(Trays& trays, TrayState& state, const Json& a) {
  HALVORA_TRY(icon, optional_image(trays.resources, a, "icon"));
  HALVORA_TRY(as_template, bool_arg(a, "as_template"));
  state.icon = std::move(icon);
  state.icon_as_template = as_template;
  return {};
}

Result<> set_menu(Trays& trays, TrayState& state, const Json& a) {
  HALVORA_TRY(menu, optional_menu(trays.store, a, "menu"));
  state.menu = std::move(menu);
  return {};
}

Result<> set_show_menu_on_left_click(Trays&, TrayState& state, const Json& a) {
  HALVORA_TRY(on_left, bool_arg(a, "on_left"));
  state.menu_on_left_click = on_left;
  return {};
}

// Null or a missing path clears the directory set earlier.
Result<> set_temp_dir_path(Trays&, TrayState& state, const Json& a) {
  HALVORA_TRY(path, optional_string_arg(a, "path"));
  state.temp_dir_path = std::move(path);
  return {};
}

// Null becomes the empty string, the same value an item has when `new` gets no title.
Result<> set_title(Trays&, TrayState& state, const Json& a) {
  HALVORA_TRY(title, optional_string_arg(a, "title"));
  state.title = title.value_or("");
  return {};
}

Result<> set_tooltip(Trays&, TrayState& state, const Json& a) {
  HALVORA_TRY(tooltip, optional_string_arg(a, "tooltip"));
  state.tooltip = tooltip.value_or("");
  return {};
}

Result<> set_visible(Trays&, TrayState& state, const Json& a) {
  HALVORA_TRY(visible, bool_arg(a, "visible"));
  state.visible = visible;
  return {};
}

// These functions only edit the state; looking up the item and refreshing the icon is done once
// for them all in add_tray_commands.
constexpr std::pair<std::string_view, Change> TRAY_SETTERS[] = {
    {"set_icon", set_icon},
    {"set_icon_as_template", set_icon_as_template},
    {"set_icon_with_as_template", set_icon_with_as_template},
    {"set_menu", set_menu},
    {"set_show_menu_on_left_click", set_show_menu_on_left_click},
    {"set_temp_dir_path", set_temp_dir_path},
    {"set_title", set_title},
    {"set_tooltip", set_tooltip},
    {"set_visible", set_visible},
};

// These look an item up by its id instead of its rid. `new` is registered apart from them because
// it answers through a Reply.
constexpr CommandRow<Trays> TRAY_COMMANDS[] = {
    {"get_by_id", get_by_id},
    {"remove_by_id", remove_by_id},
};

}  // namespace

void add_tray_commands(CommandTable& table, ResourceTable& resources, MenuChanges& changes,
                       TrayBackend& backend, EmitEvent emit) {
  const CommandFamily family(table, "tray");
  auto trays = std::make_shared<Trays>(resources, changes, backend);
  trays->emit = std::move(emit);
  family.add_with_reply("new", [trays](const CallContext&, const Json& a, Reply reply) {
    new_item(trays, a, std::move(reply));
  });
  family.add_rows<Trays>(trays, TRAY_COMMANDS);
  // A change that fails returns before update, so the icon is refreshed only after a successful
  // one.
  for (const auto& [name, change] : TRAY_SETTERS) {
    family.add(name, [trays, change](const CallContext&, const Json& a) -> Result<Json> {
      HALVORA_TRY(item, item_of(*trays, a));
      HALVORA_TRY_DO(change(*trays, item->state, a));
      if (item->icon) item->icon->update(item->state);
      return Json();
    });
  }
}

}  // namespace halvora::shell::commands
