/*
 * Builds menu trees from the JSON of pages and changes them, with the nodes kept in the resource
 * table. Both create and insert rely on build and items_from, which call each other for nested
 * items and register inner nodes before the one that holds them. Nodes registered on the way are
 * noted in `created`, and the method that started the work drops them when a later step fails.
 * Methods that alter an existing menu keep its item list and the items' parent pointers in step,
 * then call changed().
 */
#include "menu_store.h"

#include <algorithm>
#include <utility>

#include "commands/arguments.h"

namespace halvora::shell::commands {
namespace {

// Menus and submenus list items; a "Menu" is a root and is never an item.
bool can_be_item(MenuKind kind) { return kind != MenuKind::menu; }

}  // namespace

// An error deep inside the options can come after several nodes have been registered. Dropping
// them here keeps a failed call from leaving nodes whose rids no page was ever given.
Result<std::shared_ptr<MenuNode>> MenuStore::create(MenuKind kind, const Json& options) {
  std::vector<std::shared_ptr<MenuNode>> created;
  auto node = build(kind, options, 0, created);
  if (!node) {
    for (const auto& made : created) resources_.drop(made->rid);
  }
  return node;
}

// `level` counts the menus above the node to be built: 0 for what create makes, one more for each
// nesting.
Result<std::shared_ptr<MenuNode>> MenuStore::build(
    MenuKind kind, const Json& options, int level,
    std::vector<std::shared_ptr<MenuNode>>& created) {
  // Checked before the options are read, so deeply nested input stops the recursion here.
  if (level > MAX_MENU_DEPTH) return fail("the menu is nested too deeply");
  if (!options.is_null() && !options.is_object()) return fail("menu options must be an object");
  const Json& o = options;
  auto node = std::make_shared<MenuNode>();
  node->kind = kind;

  HALVORA_TRY(id, optional_string_arg(o, "id"));
  HALVORA_TRY(text, optional_string_arg(o, "text"));
  HALVORA_TRY(enabled, optional_bool_arg(o, "enabled"));
  HALVORA_TRY(checked, optional_bool_arg(o, "checked"));
  HALVORA_TRY(accelerator, optional_string_arg(o, "accelerator"));
  HALVORA_TRY(icon, optional_resource_id_arg(o, "icon"));

  node->text = text.value_or("");
  node->enabled = enabled.value_or(true);
  node->accelerator = accelerator;
  // Tests whether "checked" was given, not its value: even false is refused for other kinds.
  if (checked && kind != MenuKind::check) return fail("only check items have 'checked'");
  node->checked = checked.value_or(false);
  if (icon) {
    if (kind != MenuKind::icon) return fail("only icon items have 'icon'");
    // Looked up as an Image, so an rid that does not name one ends in the error below.
    node->icon = resources_.get<Image>(*icon);
    if (node->icon == nullptr) return fail("no image with id " + std::to_string(*icon));
  }
  if (kind == MenuKind::predefined) {
    HALVORA_TRY(item, string_arg(o, "item"));
    auto which = predefined_from_name(item);
    if (!which) return fail("unknown predefined item '" + item + "'");
    node->predefined = *which;
  }
  if (kind == MenuKind::submenu && node->text.empty()) return fail("a submenu needs a text");

  std::vector<std::shared_ptr<MenuNode>> children;
  if (o.is_object() && o.contains("items") && !o["items"].is_null()) {
    if (!node->is_container()) return fail("only menus and submenus have 'items'");
    HALVORA_TRY(items, items_from(o["items"], level + 1, created));
    children = std::move(items);
  }
  // Linked once all items have been read. If the depth check below fails, this node is destroyed
  // and its destructor clears the links again.
  for (const auto& child : children) child->parent = node.get();
  node->items = std::move(children);
  // The check on entry knows only the level; this one also counts submenus taken in by rid with
  // items of their own. At level 10, a node of height 7 makes 17 and is refused.
  if (node->height() + level > MAX_MENU_DEPTH) return fail("the menu is nested too deeply");

  // The rid exists only once the table has taken the node, so the default id comes last: a node
  // with rid 12 and no "id" gets "12". Noting it in `created` after this step keeps unregistered
  // nodes out of that list.
  HALVORA_TRY(rid, resources_.add(node));
  node->rid = rid;
  created.push_back(node);
  node->id = id.value_or(std::to_string(node->rid));
  return node;
}

// A list may mix rids of existing items with options for new ones, and their order is kept.
// Existing items are not linked to a parent here; the callers do that once the whole list is
// accepted.
Result<std::vector<std::shared_ptr<MenuNode>>> MenuStore::items_from(
    const Json& items, int level, std::vector<std::shared_ptr<MenuNode>>& created) {
  if (!items.is_array())
    return argument_error("items", "must be an array of item ids or item options");
  std::vector<std::shared_ptr<MenuNode>> out;
  for (const Json& entry : items) {
    std::shared_ptr<MenuNode> item;
    if (entry.is_number()) {
      // Wrapped in an object so that a bare number goes through the same check as an rid given as
      // a named argument.
      HALVORA_TRY(rid, resource_id_arg(Json{{"item", entry}}, "item"));
      HALVORA_TRY(found, node(rid));
      item = std::move(found);
      // The parent test finds items that a menu lists already. The search in `out` finds a repeat
      // in this list: for [7, 7] the first 7 has no parent yet when the second is read.
      if (item->parent != nullptr || std::ranges::find(out, item) != out.end()) {
        return fail("menu item " + std::to_string(rid) + " is in a menu already");
      }
    } else if (entry.is_object()) {
      HALVORA_TRY(kind_name, string_arg(entry, "kind"));
      auto kind = menu_kind_from_name(kind_name);
      if (!kind) return fail("unknown menu item kind '" + kind_name + "'");
      HALVORA_TRY(made, build(*kind, entry, level, created));
      item = std::move(made);
    } else {
      return argument_error("items", "must be an array of item ids or item options");
    }
    // Covers both forms of entry. A "Menu" made from options is in `created` by now, so the caller
    // drops it again.
    if (!can_be_item(item->kind)) return fail("a menu cannot be an item; use a submenu");
    out.push_back(std::move(item));
  }
  return out;
}

Result<std::shared_ptr<MenuNode>> MenuStore::node(ResourceId rid) const {
  auto found = resources_.get<MenuNode>(rid);
  if (found == nullptr) return fail("no menu or menu item with id " + std::to_string(rid));
  return found;
}

// An unknown rid keeps the error from node(); the kind is tested only for a node that was found.
Result<std::shared_ptr<MenuNode>> MenuStore::container(ResourceId rid) const {
  auto found = node(rid);
  if (found && !(*found)->is_container()) {
    return fail("menu item " + std::to_string(rid) + " is not a menu or submenu");
  }
  return found;
}

// All items go in or none: the whole list is built and checked before the parent is touched.
Result<> MenuStore::insert(MenuNode& parent, const Json& items, std::size_t position) {
  std::vector<std::shared_ptr<MenuNode>> created;
  // A single entry may come without an array: 7 is read as [7].
  const Json list = items.is_array() ? items : Json::array({items});
  // Items of a root stand at level 1, those of a submenu at depth 3 at level 4.
  const int level = parent.depth() + 1;
  auto made = items_from(list, level, created);
  auto undo = [&] {
    for (const auto& c : created) resources_.drop(c->rid);
  };
  if (!made) {
    undo();
    return std::unexpected(made.error());
  }
  for (const auto& item : *made) {
    // A submenu inside itself would make every walk of the tree endless.
    if (item->is_ancestor_of(&parent)) {
      undo();
      return fail("a submenu cannot contain itself");
    }
    // build checked new items already, but an existing submenu brings its own height. At level 15
    // one of height 2 would reach 17 and is refused.
    if (level + item->height() > MAX_MENU_DEPTH) {
      undo();
      return fail("the menu is nested too deeply");
    }
  }
  // No check can fail from here on, so linking the items now leaves no half-made change behind.
  for (const auto& item : *made) item->parent = &parent;
  // A position past the end means the end, so 10 in a menu of 3 items becomes 3. Without this the
  // iterator below would lie outside the list.
  position = std::min(position, parent.items.size());
  parent.items.insert(parent.items.begin() + static_cast<std::ptrdiff_t>(position), made->begin(),
                      made->end());
  changed(parent);
  return {};
}

// Compares addresses among the direct items. The parent link is cleared before the erase, which
// may release the last share of the item, so `item` must not be used after it.
bool MenuStore::remove(MenuNode& parent, const MenuNode& item) {
  auto it = std::ranges::find_if(parent.items, [&](const auto& i) { return i.get() == &item; });
  if (it == parent.items.end()) return false;
  (*it)->parent = nullptr;
  parent.items.erase(it);
  // Announces the parent, since the item, now unlinked, no longer leads to the root of this tree.
  changed(parent);
  return true;
}

// Takes its own share of the item before the erase, so the caller can still describe it. Null
// means that there is no such position.
std::shared_ptr<MenuNode> MenuStore::remove_at(MenuNode& parent, std::size_t position) {
  if (position >= parent.items.size()) return nullptr;
  auto item = parent.items[position];
  item->parent = nullptr;
  parent.items.erase(parent.items.begin() + static_cast<std::ptrdiff_t>(position));
  changed(parent);
  return item;
}

// "checked", "accelerator", "item" and "items" appear only where they apply. Items are given as
// rids and not described in turn, so the answer stays one level deep.
Json MenuStore::describe(const MenuNode& node) {
  Json out{{"rid", node.rid},
           {"kind", menu_kind_name(node.kind)},
           {"id", node.id},
           {"text", node.label()},
           {"enabled", node.enabled}};
  if (node.kind == MenuKind::check) out["checked"] = node.checked;
  if (node.accelerator) out["accelerator"] = *node.accelerator;
  if (node.kind == MenuKind::predefined) out["item"] = predefined_name(node.predefined);
  if (node.is_container()) {
    Json items = Json::array();
    for (const auto& item : node.items) items.push_back(item->rid);
    out["items"] = std::move(items);
  }
  return out;
}

// Written as the options a page would send and passed to create, so the default menu meets the
// same checks and is undone in the same way on failure.
Result<std::shared_ptr<MenuNode>> create_default_menu(MenuStore& store, std::string_view product) {
  auto predefined = [](std::string_view item) {
    return Json{{"kind", "Predefined"}, {"item", item}};
  };
  auto submenu = [](std::string_view text, Json items) {
    return Json{{"kind", "Submenu"}, {"text", text}, {"items", std::move(items)}};
  };
  Json about = predefined("About");
  // Replaces the plain label "About" that the predefined item would show by itself.
  about["text"] = "About " + std::string(product);
  const Json options{
      {"items",
       {submenu("File", {predefined("CloseWindow"), predefined("Separator"), predefined("Quit")}),
        submenu("Edit",
                {predefined("Undo"), predefined("Redo"), predefined("Separator"), predefined("Cut"),
                 predefined("Copy"), predefined("Paste"), predefined("SelectAll")}),
        submenu("View", {predefined("Fullscreen")}),
        submenu("Window", {predefined("Minimize"), predefined("Maximize")}),
        submenu("Help", {about})}}};
  return store.create(MenuKind::menu, options);
}

}  // namespace halvora::shell::commands
