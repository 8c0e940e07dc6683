#pragma once
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>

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
// The one way menu bars are set, for the shell's menu and pages' menus alike: `app_bar`
// (when not null) becomes the application's menu bar, and each window shows its own bar,
// `own_bar(window)` (when given and not null), or else `app_bar`.
void show_menu_bars(GtkApplication* app, GMenuModel* app_bar,
                    const std::function<GMenuModel*(GtkWindow*)>& own_bar = {});
// The one way to a window's web view: set once when the window is made, held weakly so
// that a window outliving its view (while it is destroyed) answers null, not a dangling
// pointer.
void set_web_view(GtkWindow* window, WebKitWebView* view);
// The window's web view (no new reference), or null when it has none or it is gone.
// Main thread only.
WebKitWebView* web_view_of(GtkWindow* window);

}  // namespace halvora::shell::gtk
