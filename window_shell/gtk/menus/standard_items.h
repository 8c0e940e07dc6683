#pragma once
// Standard items carried out on GTK: the one runner for the menu bar's standard items and
// the predefined items of pages' menus and tray menus.

#include <gtk/gtk.h>

#include <string>

#include <halvora/window_shell/window_shell.h>

namespace halvora::shell::gtk {

// What the About item shows.
struct ProductFacts {
  std::string name;
  std::string version;
};

// Carries out `item` on the application's front window (nothing when there is none, or
// when the item has no counterpart on this desktop: Services, Hide Others, Show All,
// Bring All to Front, a separator). Main thread.
void run_standard_item(GtkApplication* app, StandardItem item, const ProductFacts& product);

}  // namespace halvora::shell::gtk
