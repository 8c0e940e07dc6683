#pragma once
// How a submenu of the shell's menu description is laid out in a GTK menu: toolkit-free,
// so that it can be tested on its own.

#include <functional>
#include <vector>

#include <halvora/window_shell/window_shell.h>

namespace halvora::shell::gtk {

// The items of one submenu as sections (GTK draws a line between sections): a separator
// ends a section, items that `shown` rejects are left out, and a section left empty
// vanishes, so no line ever leads, ends or doubles up in the submenu.
using MenuSection = std::vector<const MenuItem*>;
std::vector<MenuSection> menu_sections(const std::vector<MenuItem>& items,
                                       const std::function<bool(const MenuItem&)>& shown);

}  // namespace halvora::shell::gtk
