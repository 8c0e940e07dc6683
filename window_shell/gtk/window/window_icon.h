#pragma once
#include <gtk/gtk.h>

#include <halvora/config/shell_config.h>

namespace halvora::shell::gtk {

// Gives `window` the compiled-in default icon. GTK 4 only knows themed icon names, so
// on X11 the pixels are set as the window's _NET_WM_ICON once it is realized; other
// display servers have no per-window icon and keep the desktop's choice.
void set_window_icon(GtkWindow* window, const config::Icon& icon);

}  // namespace halvora::shell::gtk
