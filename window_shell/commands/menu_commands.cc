#include "menu_commands.h"

#include <memory>
#include <string>
#include <utility>

#include "commands/arguments.h"
#include "commands/command_family.h"
#include "image_commands.h"

namespace halvora::shell::commands {
namespace {

struct MenuState {
  MenuState(ResourceTable& resources, MenuChanges& changes) : store(resources, changes) {}
  MenuStore store;
  std::shared_ptr<const MenuBars> bars = std::make_shared<const MenuBars>();
  EmitEvent emit;
};

// Far beyond any screen, and well within an int.
constexpr double MAX_POINT = 1.0e9;

Json handle(const MenuNode& node) { return Json{{"rid", node.rid}, {"id", node.id}}; }

Json previous(const std::shared_ptr<MenuNode>& node) { return node ? handle(*node) : Json(); }

// The window a command is about: the "window" argument, else the caller's.
Result<std::string> window_of(const CallContext& context, const Json& a) {
  auto window = optional_string_arg(a, "window");
  if (!window) return std::unexpected(window.error());
  return window->value_or(context.window_label);
}

}  // namespace

std::shared_ptr<MenuNode> MenuBars::set_app_menu(std::shared_ptr<MenuNode> menu) {
  window_menus_.clear();  // every window shows the application's menu now
  return std::exchange(app_menu_, std::move(menu));
}

std::shared_ptr<MenuNode> MenuBars::set_window_menu(const std::string& label,
                                                    std::shared_ptr<MenuNode> menu) {
  auto& slot = window_menus_[label];
  auto before = slot ? slot : app_menu_;
  slot = std::move(menu);
  return before;
}

void report_menu_activation(MenuStore& store, const std::shared_ptr<MenuNode>& item,
                            const EmitEvent& emit) {
  if (!item || !item->enabled) return;
  Json payload{{"id", item->id}, {"rid", item->rid}};
  if (item->kind == MenuKind::check) {
    item->checked = !item->checked;
    payload["checked"] = item->checked;
    store.changed(*item);
  }
  if (emit) emit(MENU_EVENT, payload);
}

void add_menu_commands(CommandTable& table, ResourceTable& resources, MenuChanges& changes,
                       MenuBackend& backend, EmitEvent emit, std::string product) {
  const CommandFamily family(table, "menu");
  auto state = std::make_shared<MenuState>(resources, changes);
  state->emit = std::move(emit);
  MenuBackend* shown = &backend;
  // The backend holds the state as long as it may report choices.
  backend.on_activate([state](const std::shared_ptr<MenuNode>& item) {
    report_menu_activation(state->store, item, state->emit);
  });

  auto node_of = [state](const Json& a) -> Result<std::shared_ptr<MenuNode>> {
    auto rid = resource_id_arg(a, "rid");
    if (!rid) return std::unexpected(rid.error());
    return state->store.node(*rid);
  };
  auto container_of = [state](const Json& a) -> Result<std::shared_ptr<MenuNode>> {
    auto rid = resource_id_arg(a, "rid");
    if (!rid) return std::unexpected(rid.error());
    return state->store.container(*rid);
  };
  // An item that is not a menu (text, enabled... are about items and submenus).
  auto item_of = [node_of](const Json& a) -> Result<std::shared_ptr<MenuNode>> {
    auto node = node_of(a);
    if (node && (*node)->kind == MenuKind::menu) return fail("a menu has no such property");
    return node;
  };

  family.add("new", [state](const CallContext&, const Json& a) -> Result<Json> {
    auto kind_name = string_arg(a, "kind");
    if (!kind_name) return std::unexpected(kind_name.error());
    auto kind = menu_kind_from_name(*kind_name);
    if (!kind) return fail("unknown menu item kind '" + *kind_name + "'");
    const Json options = a.contains("options") ? a["options"] : Json();
    auto node = state->store.create(*kind, options);
    if (!node) return std::unexpected(node.error());
    return handle(**node);
  });

  family.add("create_default", [state, product](const CallContext&, const Json&) -> Result<Json> {
    auto node = create_default_menu(state->store, product);
    if (!node) return std::unexpected(node.error());
    return handle(**node);
  });

  auto inserter = [state, container_of](bool at_end, bool positioned) {
    return [=](const CallContext&, const Json& a) -> Result<Json> {
      auto parent = container_of(a);
      if (!parent) return std::unexpected(parent.error());
      if (!a.contains("items")) return missing_argument("items");
      std::size_t position = at_end ? (*parent)->items.size() : 0;
      if (positioned) {
        auto p = integer_arg(a, "position", 0, 1'000'000);
        if (!p) return std::unexpected(p.error());
        position = static_cast<std::size_t>(*p);
      }
      auto done = state->store.insert(**parent, a["items"], position);
      if (!done) return std::unexpected(done.error());
      return Json();
    };
  };
  family.add("append", inserter(true, false));
  family.add("prepend", inserter(false, false));
  family.add("insert", inserter(false, true));

  family.add("remove", [state, container_of](const CallContext&, const Json& a) -> Result<Json> {
    auto parent = container_of(a);
    if (!parent) return std::unexpected(parent.error());
    auto rid = resource_id_arg(a, "item");
    if (!rid) return std::unexpected(rid.error());
    auto item = state->store.node(*rid);
    if (!item) return std::unexpected(item.error());
    if (!state->store.remove(**parent, **item)) {
      return fail("menu item " + std::to_string(*rid) + " is not in menu " +
                  std::to_string((*parent)->rid));
    }
    return Json();
  });

  family.add("remove_at", [state, container_of](const CallContext&, const Json& a) -> Result<Json> {
    auto parent = container_of(a);
    if (!parent) return std::unexpected(parent.error());
    auto p = integer_arg(a, "position", 0, 1'000'000);
    if (!p) return std::unexpected(p.error());
    auto item = state->store.remove_at(**parent, static_cast<std::size_t>(*p));
    return item ? MenuStore::describe(*item) : Json();
  });

  family.add("items", [container_of](const CallContext&, const Json& a) -> Result<Json> {
    auto parent = container_of(a);
    if (!parent) return std::unexpected(parent.error());
    Json out = Json::array();
    for (const auto& item : (*parent)->items) out.push_back(MenuStore::describe(*item));
    return out;
  });

  family.add("get", [container_of](const CallContext&, const Json& a) -> Result<Json> {
    auto parent = container_of(a);
    if (!parent) return std::unexpected(parent.error());
    auto id = string_arg(a, "id");
    if (!id) return std::unexpected(id.error());
    auto item = (*parent)->find(*id);
    return item ? MenuStore::describe(*item) : Json();
  });

  family.add("text", [item_of](const CallContext&, const Json& a) -> Result<Json> {
    auto item = item_of(a);
    if (!item) return std::unexpected(item.error());
    return Json((*item)->label());
  });
  family.add("set_text", [state, item_of](const CallContext&, const Json& a) -> Result<Json> {
    auto item = item_of(a);
    if (!item) return std::unexpected(item.error());
    auto text = string_arg(a, "text");
    if (!text) return std::unexpected(text.error());
    (*item)->text = std::move(*text);
    state->store.changed(**item);
    return Json();
  });

  family.add("is_enabled", [item_of](const CallContext&, const Json& a) -> Result<Json> {
    auto item = item_of(a);
    if (!item) return std::unexpected(item.error());
    return Json((*item)->enabled);
  });
  family.add("set_enabled", [state, item_of](const CallContext&, const Json& a) -> Result<Json> {
    auto item = item_of(a);
    if (!item) return std::unexpected(item.error());
    auto enabled = bool_arg(a, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    (*item)->enabled = *enabled;
    state->store.changed(**item);
    return Json();
  });

  auto check_of = [node_of](const Json& a) -> Result<std::shared_ptr<MenuNode>> {
    auto node = node_of(a);
    if (node && (*node)->kind != MenuKind::check) {
      return fail("menu item " + std::to_string((*node)->rid) + " is not a check item");
    }
    return node;
  };
  family.add("is_checked", [check_of](const CallContext&, const Json& a) -> Result<Json> {
    auto item = check_of(a);
    if (!item) return std::unexpected(item.error());
    return Json((*item)->checked);
  });
  family.add("set_checked", [state, check_of](const CallContext&, const Json& a) -> Result<Json> {
    auto item = check_of(a);
    if (!item) return std::unexpected(item.error());
    auto checked = bool_arg(a, "checked");
    if (!checked) return std::unexpected(checked.error());
    (*item)->checked = *checked;
    state->store.changed(**item);
    return Json();
  });

  family.add("set_accelerator",
             [state, item_of](const CallContext&, const Json& a) -> Result<Json> {
               auto item = item_of(a);
               if (!item) return std::unexpected(item.error());
               auto accelerator = optional_string_arg(a, "accelerator");
               if (!accelerator) return std::unexpected(accelerator.error());
               (*item)->accelerator = std::move(*accelerator);
               state->store.changed(**item);
               return Json();
             });

  family.add("set_icon", [state, item_of](const CallContext&, const Json& a) -> Result<Json> {
    auto item = item_of(a);
    if (!item) return std::unexpected(item.error());
    if ((*item)->kind != MenuKind::icon) {
      return fail("menu item " + std::to_string((*item)->rid) + " is not an icon item");
    }
    std::shared_ptr<Image> icon;
    if (a.contains("icon") && !a["icon"].is_null()) {
      auto image = image_argument(state->store.resources(), a, "icon");
      if (!image) return std::unexpected(image.error());
      icon = std::move(*image);
    }
    (*item)->icon = std::move(icon);
    state->store.changed(**item);
    return Json();
  });

  family.add("popup",
             [shown, container_of](const CallContext& context, const Json& a) -> Result<Json> {
               auto menu = container_of(a);
               if (!menu) return std::unexpected(menu.error());
               auto window = window_of(context, a);
               if (!window) return std::unexpected(window.error());
               std::optional<PagePoint> at;
               if (a.contains("at") && !a["at"].is_null()) {
                 const Json& point = a["at"];
                 auto x = optional_number_arg(point, "x", -MAX_POINT, MAX_POINT);
                 if (!x) return std::unexpected(x.error());
                 auto y = optional_number_arg(point, "y", -MAX_POINT, MAX_POINT);
                 if (!y) return std::unexpected(y.error());
                 if (!point.is_object() || !*x || !*y)
                   return argument_error("at", "must be {x, y}");
                 at = PagePoint{**x, **y};
               }
               auto shown_now = shown->popup(*menu, *window, at);
               if (!shown_now) return std::unexpected(shown_now.error());
               return Json();
             });

  family.add("set_as_app_menu",
             [state, shown, container_of](const CallContext&, const Json& a) -> Result<Json> {
               auto menu = container_of(a);
               if (!menu) return std::unexpected(menu.error());
               if ((*menu)->kind != MenuKind::menu) return fail("only a menu can be the menu bar");
               auto bars = std::make_shared<MenuBars>(*state->bars);
               auto before = bars->set_app_menu(*menu);
               auto done = shown->show_menu_bars(bars, std::nullopt);
               if (!done) return std::unexpected(done.error());
               state->bars = std::move(bars);
               return previous(before);
             });

  family.add(
      "set_as_window_menu",
      [state, shown, container_of](const CallContext& context, const Json& a) -> Result<Json> {
        auto menu = container_of(a);
        if (!menu) return std::unexpected(menu.error());
        if ((*menu)->kind != MenuKind::menu) return fail("only a menu can be the menu bar");
        auto window = window_of(context, a);
        if (!window) return std::unexpected(window.error());
        auto bars = std::make_shared<MenuBars>(*state->bars);
        auto before = bars->set_window_menu(*window, *menu);
        auto done = shown->show_menu_bars(bars, *window);
        if (!done) return std::unexpected(done.error());
        state->bars = std::move(bars);
        return previous(before);
      });

  // The application's Help and Window menus of macOS: nothing to do on this desktop.
  for (std::string_view name : {"set_as_help_menu_for_nsapp", "set_as_windows_menu_for_nsapp"}) {
    family.add(name, [container_of](const CallContext&, const Json& a) -> Result<Json> {
      auto menu = container_of(a);
      if (!menu) return std::unexpected(menu.error());
      return Json();
    });
  }
}

}  // namespace halvora::shell::commands
