/*
 * Splits the shell's own menu items into GTK sections, with items of kind separator as the breaks.
 */
#include "commands/menu_layout.h"

namespace halvora::shell::commands {

std::vector<MenuSection> menu_sections(const std::vector<MenuItem>& items,
                                       const std::function<bool(const MenuItem&)>& shown) {
  return sections_of(
      items, [](const MenuItem& item) { return item.kind == MenuItem::Kind::separator; }, shown);
}

}  // namespace halvora::shell::commands
