#pragma once
// Popovers (menus) and tooltips drawn opaque where the display cannot show transparency.

#include <gtk/gtk.h>

namespace halvora::shell::gtk {

// Main thread, once, before the first window. Without a compositing manager the X server
// shows a window's transparent pixels black, whatever the renderer: the rounded corners
// and soft shadows the theme draws around popovers (menus) and tooltips become black
// corners and frames. While the display has no compositing manager those are drawn square
// and without shadow; as soon as one starts, the theme's own look returns.
void keep_popups_opaque(GdkDisplay* display);

// The style sheet `keep_popups_opaque` adds on such displays.
extern const char* const kOpaquePopupsCss;

}  // namespace halvora::shell::gtk
