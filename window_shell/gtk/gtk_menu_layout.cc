/*
 * Splits menu items into sections in one pass; the result points into `items`, which must outlive
 * it unchanged.
 */
#include "gtk_menu_layout.h"

namespace halvora::shell::gtk {

std::vector<MenuSection> menu_sections(const std::vector<MenuItem>& items,
                                       const std::function<bool(const MenuItem&)>& shown) {
  std::vector<MenuSection> sections(1);
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::separator) {
      if (!sections.back().empty()) sections.emplace_back();
    } else if (shown(item)) {
      sections.back().push_back(&item);
    }
  }
  // Only the last section can be empty; if no item is shown, the result has no sections.
  if (sections.back().empty()) sections.pop_back();
  return sections;
}

}  // namespace halvora::shell::gtk
