#pragma once
// Accessible names of the items of popover menus (the menu bar's menus and page popups).

#include <gtk/gtk.h>

namespace halvora::shell::gtk {

// Each time a popover menu below `widget` (a menu bar, or the popover itself) is shown, the
// label of every menu item in it is given its text as its accessible name. GTK 4.18's popover
// menus name an item after its label, whose own accessible name is empty, so a screen reader
// reads nameless items; GTK 4.8 names items by their content, which this leaves as it was.
// Written December 2026; can go once the toolkit names its menu items again. Main thread.
void name_menu_items_when_shown(GtkWidget* widget);

}  // namespace halvora::shell::gtk
