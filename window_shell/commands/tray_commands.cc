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

class TrayItem final : public Resource {
 public:
  ResourceId rid = 0;
  TrayState state;
  std::unique_ptr<TrayIcon> icon;
  MenuChanges::Subscription menu_changes;
};

// What the item's event handlers know of it; filled in once it exists.
struct TrayLink {
  std::string id;
  ResourceId rid = 0;
};

struct Trays {
  Trays(ResourceTable& r, MenuChanges& c, TrayBackend& b) : resources(r), backend(b), store(r, c) {}
  ResourceTable& resources;
  TrayBackend& backend;
  MenuStore store;
  EmitEvent emit;
  std::map<std::string, std::weak_ptr<TrayItem>, std::less<>> by_id;
  std::set<std::string, std::less<>> pending;  // ids whose `new` has not answered yet
  std::uint64_t made = 0;

  std::shared_ptr<TrayItem> find(std::string_view id) {
    auto it = by_id.find(id);
    if (it == by_id.end()) return nullptr;
    auto item = it->second.lock();
    if (item == nullptr) by_id.erase(it);  // closed through resources|close
    return item;
  }
};

Result<std::shared_ptr<Image>> optional_image(ResourceTable& resources, const Json& a,
                                              std::string_view key) {
  if (!a.contains(key) || a[key].is_null()) return std::shared_ptr<Image>();
  return image_argument(resources, a, key);
}

Result<std::shared_ptr<MenuNode>> optional_menu(MenuStore& store, const Json& a,
                                                std::string_view key) {
  auto rid = optional_resource_id_arg(a, key);
  if (!rid) return std::unexpected(rid.error());
  if (!*rid) return std::shared_ptr<MenuNode>();
  return store.container(**rid);
}

// Follows changes inside the item's menu.
void watch_menu(MenuChanges& changes, const std::shared_ptr<TrayItem>& item) {
  std::weak_ptr<TrayItem> weak = item;
  item->menu_changes = changes.subscribe([weak](const MenuNode& root) {
    auto live = weak.lock();
    if (live && live->icon && live->state.menu.get() == &root) live->icon->menu_changed();
  });
}

}  // namespace

void add_tray_commands(CommandTable& table, ResourceTable& resources, MenuChanges& changes,
                       TrayBackend& backend, EmitEvent emit) {
  const CommandFamily family(table, "tray");
  auto trays = std::make_shared<Trays>(resources, changes, backend);
  trays->emit = std::move(emit);

  family.add_with_reply("new", [trays](const CallContext&, const Json& a, Reply reply) {
    auto answer_error = [&reply](Error error) { reply(std::unexpected(std::move(error))); };
    TrayState state;
    auto id = optional_string_arg(a, "id");
    if (!id) return answer_error(id.error());
    auto icon = optional_image(trays->resources, a, "icon");
    if (!icon) return answer_error(icon.error());
    auto menu = optional_menu(trays->store, a, "menu");
    if (!menu) return answer_error(menu.error());
    auto tooltip = optional_string_arg(a, "tooltip");
    if (!tooltip) return answer_error(tooltip.error());
    auto title = optional_string_arg(a, "title");
    if (!title) return answer_error(title.error());
    auto on_left = optional_bool_arg(a, "menu_on_left_click");
    if (!on_left) return answer_error(on_left.error());
    auto as_template = optional_bool_arg(a, "icon_as_template");
    if (!as_template) return answer_error(as_template.error());
    auto temp_dir = optional_string_arg(a, "temp_dir_path");
    if (!temp_dir) return answer_error(temp_dir.error());

    state.id = id->value_or("tray-" + std::to_string(++trays->made));
    if (state.id.empty()) return answer_error(Error{"a tray item's id cannot be empty"});
    if (trays->find(state.id) != nullptr || trays->pending.contains(state.id)) {
      return answer_error(Error{"a tray item with id '" + state.id + "' exists already"});
    }
    state.icon = std::move(*icon);
    state.menu = std::move(*menu);
    state.tooltip = tooltip->value_or("");
    state.title = title->value_or("");
    state.menu_on_left_click = on_left->value_or(true);
    state.icon_as_template = as_template->value_or(false);
    state.temp_dir_path = *temp_dir;

    auto link = std::make_shared<TrayLink>();
    link->id = state.id;
    std::weak_ptr<Trays> weak_trays = trays;
    TrayEvents events;
    events.click = [weak_trays, link](const TrayClick& click) {
      auto t = weak_trays.lock();
      if (!t || !t->emit || link->rid == 0) return;
      t->emit(TRAY_EVENT, Json{{"id", link->id},
                               {"rid", link->rid},
                               {"button", click.button},
                               {"position", {{"x", click.x}, {"y", click.y}}}});
    };
    events.menu_item = [weak_trays](const std::shared_ptr<MenuNode>& item) {
      if (auto t = weak_trays.lock()) report_menu_activation(t->store, item, t->emit);
    };

    trays->pending.insert(state.id);
    trays->backend.create(state, std::move(events),
                          [weak_trays, state, link, reply](Result<std::unique_ptr<TrayIcon>> icon) {
                            auto t = weak_trays.lock();
                            if (!t) return;
                            t->pending.erase(state.id);
                            if (!icon) {
                              reply(std::unexpected(icon.error()));
                              return;
                            }
                            auto item = std::make_shared<TrayItem>();
                            item->state = state;
                            item->icon = std::move(*icon);
                            auto rid = t->resources.add(item);
                            if (!rid) {
                              reply(std::unexpected(rid.error()));  // the item leaves with it
                              return;
                            }
                            link->rid = item->rid = *rid;
                            t->by_id[state.id] = item;
                            watch_menu(t->store.changes(), item);
                            reply(Json{{"rid", link->rid}, {"id", state.id}});
                          });
  });

  auto item_of = [trays](const Json& a) -> Result<std::shared_ptr<TrayItem>> {
    auto rid = resource_id_arg(a, "rid");
    if (!rid) return std::unexpected(rid.error());
    auto item = trays->resources.get<TrayItem>(*rid);
    if (item == nullptr) return fail("no tray item with id " + std::to_string(*rid));
    return item;
  };
  // Runs `change` on the item named by "rid" and shows the result.
  auto setter = [item_of](std::function<Result<>(TrayItem&, const Json&)> change) {
    return [item_of, change](const CallContext&, const Json& a) -> Result<Json> {
      auto item = item_of(a);
      if (!item) return std::unexpected(item.error());
      if (auto done = change(**item, a); !done) return std::unexpected(done.error());
      if ((*item)->icon) (*item)->icon->update((*item)->state);
      return Json();
    };
  };

  family.add("get_by_id", [trays](const CallContext&, const Json& a) -> Result<Json> {
    auto id = string_arg(a, "id");
    if (!id) return std::unexpected(id.error());
    auto item = trays->find(*id);
    if (item == nullptr) return Json();
    return Json{{"rid", item->rid}, {"id", item->state.id}};
  });

  family.add("remove_by_id", [trays](const CallContext&, const Json& a) -> Result<Json> {
    auto id = string_arg(a, "id");
    if (!id) return std::unexpected(id.error());
    auto item = trays->find(*id);
    if (item == nullptr) return fail("no tray item with id '" + *id + "'");
    trays->by_id.erase(*id);
    // The table's reference goes; the icon leaves the desktop with the item.
    trays->resources.close(item->rid);
    return Json();
  });

  family.add("set_icon", setter([trays](TrayItem& item, const Json& a) -> Result<> {
               auto icon = optional_image(trays->resources, a, "icon");
               if (!icon) return std::unexpected(icon.error());
               item.state.icon = std::move(*icon);
               return {};
             }));
  family.add("set_icon_as_template", setter([](TrayItem& item, const Json& a) -> Result<> {
               auto as_template = bool_arg(a, "as_template");
               if (!as_template) return std::unexpected(as_template.error());
               item.state.icon_as_template = *as_template;
               return {};
             }));
  family.add("set_icon_with_as_template",
             setter([trays](TrayItem& item, const Json& a) -> Result<> {
               auto icon = optional_image(trays->resources, a, "icon");
               if (!icon) return std::unexpected(icon.error());
               auto as_template = bool_arg(a, "as_template");
               if (!as_template) return std::unexpected(as_template.error());
               item.state.icon = std::move(*icon);
               item.state.icon_as_template = *as_template;
               return {};
             }));
  family.add("set_menu", setter([trays](TrayItem& item, const Json& a) -> Result<> {
               auto menu = optional_menu(trays->store, a, "menu");
               if (!menu) return std::unexpected(menu.error());
               item.state.menu = std::move(*menu);
               return {};
             }));
  family.add("set_show_menu_on_left_click", setter([](TrayItem& item, const Json& a) -> Result<> {
               auto on_left = bool_arg(a, "on_left");
               if (!on_left) return std::unexpected(on_left.error());
               item.state.menu_on_left_click = *on_left;
               return {};
             }));
  family.add("set_temp_dir_path", setter([](TrayItem& item, const Json& a) -> Result<> {
               auto path = optional_string_arg(a, "path");
               if (!path) return std::unexpected(path.error());
               item.state.temp_dir_path = std::move(*path);
               return {};
             }));
  family.add("set_title", setter([](TrayItem& item, const Json& a) -> Result<> {
               auto title = optional_string_arg(a, "title");
               if (!title) return std::unexpected(title.error());
               item.state.title = title->value_or("");
               return {};
             }));
  family.add("set_tooltip", setter([](TrayItem& item, const Json& a) -> Result<> {
               auto tooltip = optional_string_arg(a, "tooltip");
               if (!tooltip) return std::unexpected(tooltip.error());
               item.state.tooltip = tooltip->value_or("");
               return {};
             }));
  family.add("set_visible", setter([](TrayItem& item, const Json& a) -> Result<> {
               auto visible = bool_arg(a, "visible");
               if (!visible) return std::unexpected(visible.error());
               item.state.visible = *visible;
               return {};
             }));
}

}  // namespace halvora::shell::commands
