/*
 * Translates a MenuNode tree into the nested items and property maps of a dbusmenu layout, in one
 * recursive walk, layout_of. The whole-menu entry point starts from an artificial root with id 0,
 * the subtree one from a real node. Item ids are the nodes' resource ids, so dbusmenu_find can
 * lead from an id back to its node.
 */
#include "dbusmenu_layout.h"

#include "commands/menu_text.h"

namespace halvora::shell::commands {
namespace {

DbusMenuItem layout_of(const MenuNode& node, int depth) {
  DbusMenuItem item;
  item.id = static_cast<std::int32_t>(node.rid);
  auto& p = item.properties;
  if (node.kind == MenuKind::predefined && node.predefined == StandardItem::separator) {
    p["type"] = std::string("separator");
    return item;
  }
  p["label"] = escape_mnemonics(node.label());
  p["enabled"] = node.enabled;
  if (node.kind == MenuKind::icon && node.icon) {
    p["icon-data"] = encode_png(node.icon->data());  // dbusmenu takes icons as PNG files
  }
  if (node.kind == MenuKind::check) {
    p["toggle-type"] = std::string("checkmark");
    p["toggle-state"] = std::int32_t{node.checked ? 1 : 0};
  }
  if (node.accelerator) {
    auto shortcut = dbusmenu_shortcut(*node.accelerator);
    if (!shortcut.empty()) p["shortcut"] = std::move(shortcut);
  }
  if (node.is_container()) {
    p["children-display"] = std::string("submenu");
    // At depth 0 the item still says it is a submenu but lists no children. A depth of -1 counts
    // down to -2, -3 and on without meeting 0, so the whole tree is laid out.
    if (depth != 0) {
      for (const auto& child : node.items) item.children.push_back(layout_of(*child, depth - 1));
    }
  }
  return item;
}

}  // namespace

DbusMenuItem dbusmenu_layout(const MenuNode* root, int depth) {
  DbusMenuItem item;
  item.properties["children-display"] = std::string("submenu");
  if (root == nullptr || depth == 0) return item;
  for (const auto& child : root->items) item.children.push_back(layout_of(*child, depth - 1));
  return item;
}

DbusMenuItem dbusmenu_subtree(const MenuNode& node, int depth) { return layout_of(node, depth); }

std::shared_ptr<MenuNode> dbusmenu_find(const std::shared_ptr<MenuNode>& root, std::int32_t id) {
  if (root == nullptr || id < 0) return nullptr;
  if (id == 0) return root;
  return root->find(static_cast<ResourceId>(id));
}

std::vector<std::vector<std::string>> dbusmenu_shortcut(std::string_view accelerator) {
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return {};
  std::vector<std::string> keys;
  for (Modifier modifier : parsed->modifiers) keys.emplace_back(modifier_name(modifier));
  keys.push_back(parsed->key);
  // The outer list holds a single key combination, modifiers first and the key last.
  return {keys};
}

}  // namespace halvora::shell::commands
