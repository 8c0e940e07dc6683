#pragma once
// A menu as the com.canonical.dbusmenu protocol lays it out (the menus of tray items on
// desktops that speak it), built here without any toolkit.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "menu_model.h"

namespace halvora::shell::commands {

using DbusMenuValue =
    std::variant<std::string, bool, std::int32_t, std::vector<std::vector<std::string>>,
                 std::vector<std::uint8_t>>;
struct DbusMenuItem {
  std::int32_t id = 0;
  std::map<std::string, DbusMenuValue> properties;
  std::vector<DbusMenuItem> children;
};

// The layout below `root` (id 0) down to `depth` levels (-1: all), as GetLayout answers
// it. Items are numbered by their resource ids. Predefined items the tray cannot carry
// out keep their labels; separators are separators; `_` in texts is doubled (a single
// `_` marks a mnemonic).
DbusMenuItem dbusmenu_layout(const MenuNode* root, int depth);
// The layout of `node` itself (its id is its resource id), for GetLayout of a submenu.
DbusMenuItem dbusmenu_subtree(const MenuNode& node, int depth);
// The node with dbusmenu id `id` below `root`, or null (0 is the root itself).
std::shared_ptr<MenuNode> dbusmenu_find(const std::shared_ptr<MenuNode>& root, std::int32_t id);
// "CmdOrCtrl+Shift+Z" as dbusmenu's shortcut: [["Control", "Shift", "z"]]; empty when
// the text cannot be read.
std::vector<std::vector<std::string>> dbusmenu_shortcut(std::string_view accelerator);

}  // namespace halvora::shell::commands
