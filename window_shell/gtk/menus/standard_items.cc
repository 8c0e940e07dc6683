/*
 * Carries out a standard menu item by mapping it to a call on the application's active window, on
 * that window's web view, or on the application itself. Window and view are looked up anew for
 * each call, and items that need a missing one do nothing.
 */
#include "menus/standard_items.h"

#include <webkit/webkit.h>

#include "web_view/graceful_close.h"
#include "window/window_content.h"

namespace halvora::shell::gtk {

void run_standard_item(GtkApplication* app, StandardItem item, const ProductFacts& product) {
  GtkWindow* window = gtk_application_get_active_window(app);
  WebKitWebView* view = window != nullptr ? web_view_of(window) : nullptr;
  auto edit = [view](const char* command) {
    // The view applies the command to whatever has the focus or selection in its page.
    if (view != nullptr) webkit_web_view_execute_editing_command(view, command);
  };
  switch (item) {
    case StandardItem::copy:
      return edit(WEBKIT_EDITING_COMMAND_COPY);
    case StandardItem::cut:
      return edit(WEBKIT_EDITING_COMMAND_CUT);
    case StandardItem::paste:
      return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case StandardItem::select_all:
      return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case StandardItem::undo:
      return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case StandardItem::redo:
      return edit(WEBKIT_EDITING_COMMAND_REDO);
    case StandardItem::minimize:
    // GTK has no hiding of a whole application, so hide minimizes the one window.
    case StandardItem::hide:
      if (window != nullptr) gtk_window_minimize(window);
      return;
    case StandardItem::maximize:
      if (window == nullptr) return;
      // A toggle: the window's present state decides the direction, so choosing the item twice
      // restores it.
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      return;
    case StandardItem::fullscreen:
      if (window == nullptr) return;
      if (gtk_window_is_fullscreen(window)) {
        gtk_window_unfullscreen(window);
      } else {
        gtk_window_fullscreen(window);
      }
      return;
    case StandardItem::close_window:
      // Asks rather than destroys: handlers of the window's close request run and may keep it
      // open.
      if (window != nullptr) gtk_window_close(window);
      return;
    case StandardItem::quit:
      quit_gracefully(app);
      return;
    case StandardItem::about:
      // Without a window the dialog simply has no parent; the closing null ends the property list.
      gtk_show_about_dialog(window, "program-name", product.name.c_str(), "version",
                            product.version.c_str(), nullptr);
      return;
    case StandardItem::separator:
    case StandardItem::hide_others:
    case StandardItem::show_all:
    case StandardItem::services:
    case StandardItem::bring_all_to_front:
      return;  // nothing of the kind on this desktop
  }
}

}  // namespace halvora::shell::gtk
