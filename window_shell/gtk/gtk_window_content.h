#pragma once
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace halvora::shell::gtk {

// A window's content is a vertical box (object data kContentBoxKey) holding the menu bar
// (kMenuBarKey, when there is one) above the web view (kWebViewKey). The menu bar is a
// widget of the window's own rather than GtkApplicationWindow's built-in one, which
// GTK 4.8 does not show under every X11 setup.
inline constexpr const char* kContentBoxKey = "halvora-content-box";
inline constexpr const char* kMenuBarKey = "halvora-menu-bar";
inline constexpr const char* kWebViewKey = "halvora-web-view";

// Puts a menu bar for `model` at the top of `window`, replacing the one it had.
void attach_menu_bar(GtkWindow* window, GMenuModel* model);
WebKitWebView* web_view_of(GtkWindow* window);

}  // namespace halvora::shell::gtk
