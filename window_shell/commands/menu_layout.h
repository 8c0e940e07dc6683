#pragma once
// How the items of a menu are laid out in a GTK menu, for the shell's own menu bar and for
// the menus pages make alike: toolkit-free, so that it can be tested on its own.

#include <functional>
#include <vector>

#include <halvora/window_shell/window_shell.h>

namespace halvora::shell::commands {

// The items as sections (GTK draws a line between sections): an item `is_separator`
// takes ends a section, items that `shown` rejects are left out, and a section left
// empty vanishes, so no line ever leads, ends or doubles up in the menu.
template <class Item, class IsSeparator, class Shown>
std::vector<std::vector<const Item*>> sections_of(const std::vector<Item>& items,
                                                  IsSeparator is_separator, Shown shown) {
  std::vector<std::vector<const Item*>> sections(1);
  for (const Item& item : items) {
    if (is_separator(item)) {
      if (!sections.back().empty()) sections.emplace_back();
    } else if (shown(item)) {
      sections.back().push_back(&item);
    }
  }
  if (sections.back().empty()) sections.pop_back();
  return sections;
}

// The sections of a submenu of the shell's menu description.
using MenuSection = std::vector<const MenuItem*>;
std::vector<MenuSection> menu_sections(const std::vector<MenuItem>& items,
                                       const std::function<bool(const MenuItem&)>& shown);

}  // namespace halvora::shell::commands
