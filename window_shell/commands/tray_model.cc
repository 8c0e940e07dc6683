#include "tray_model.h"

#include <algorithm>
#include <cctype>

namespace halvora::shell::commands {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

DbusMenuItem layout_of(const MenuNode& node, int depth) {
  DbusMenuItem item;
  item.id = static_cast<std::int32_t>(node.rid);
  auto& p = item.properties;
  if (node.kind == MenuKind::predefined && node.predefined == Predefined::separator) {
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
  std::vector<std::string> keys;
  std::string key;
  std::size_t start = 0;
  while (start <= accelerator.size()) {
    std::size_t plus = accelerator.find('+', start);
    // "Ctrl++" names the plus key itself.
    if (plus == start && plus + 1 == accelerator.size()) plus = std::string_view::npos;
    const std::string_view token = accelerator.substr(
        start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    const bool last = plus == std::string_view::npos;
    const std::string name = lower(token);
    if (token.empty()) return {};
    if (last) {
      key = token.size() == 1
                ? std::string(1,
                              static_cast<char>(std::tolower(static_cast<unsigned char>(token[0]))))
                : std::string(token);
      break;
    }
    if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control") {
      keys.emplace_back("Control");
    } else if (name == "shift") {
      keys.emplace_back("Shift");
    } else if (name == "alt" || name == "option") {
      keys.emplace_back("Alt");
    } else if (name == "super" || name == "cmd" || name == "command" || name == "meta") {
      keys.emplace_back("Super");
    } else {
      return {};
    }
    start = plus + 1;
  }
  if (key.empty()) return {};
  keys.push_back(key);
  return {keys};
}

std::string escape_mnemonics(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

std::vector<std::uint8_t> to_argb32_network(const ImageData& image) {
  std::vector<std::uint8_t> out(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 3];
    out[i + 1] = image.rgba[i];
    out[i + 2] = image.rgba[i + 1];
    out[i + 3] = image.rgba[i + 2];
  }
  return out;
}

}  // namespace halvora::shell::commands
