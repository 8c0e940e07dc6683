/*
 * Keeps a window's menu bar and web view reachable through object data on the window. A bar is
 * swapped by attach_menu_bar, which show_menu_bars calls for the application's windows, a window's
 * own menu winning over the shared one. The view is held weakly, so looking it up gives null once
 * it is gone.
 */
#include "gtk_window_content.h"

#include "gtk_menu_names.h"
#include "weak_object.h"

namespace halvora::shell::gtk {

void attach_menu_bar(GtkWindow* window, GMenuModel* model) {
  auto* box = static_cast<GtkBox*>(g_object_get_data(G_OBJECT(window), kContentBoxKey));
  if (box == nullptr) return;
  auto* old_bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kMenuBarKey));
  if (old_bar != nullptr) gtk_box_remove(box, old_bar);
  GtkWidget* bar = model != nullptr ? gtk_popover_menu_bar_new_from_model(model) : nullptr;
  if (bar != nullptr) {
    gtk_box_prepend(box, bar);
    name_menu_items_when_shown(bar);
  }
  // Without a bar this stores null, which clears the key; a stale pointer would make the next call
  // remove a widget the box has already dropped.
  g_object_set_data(G_OBJECT(window), kMenuBarKey, bar);
}

void set_web_view(GtkWindow* window, WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(window), kWebViewKey, new WeakObject(view),
                         [](gpointer weak) { delete static_cast<WeakObject*>(weak); });
}

WebKitWebView* web_view_of(GtkWindow* window) {
  auto* weak = static_cast<WeakObject*>(g_object_get_data(G_OBJECT(window), kWebViewKey));
  gpointer view = weak != nullptr ? weak->get() : nullptr;
  // Alive, so the window's content holds it still: the new reference is not needed.
  if (view != nullptr) g_object_unref(view);
  return static_cast<WebKitWebView*>(view);
}

void show_menu_bars(GtkApplication* app, GMenuModel* app_bar,
                    const std::function<GMenuModel*(GtkWindow*)>& own_bar) {
  if (app_bar != nullptr) gtk_application_set_menubar(app, app_bar);
  for (GList* l = gtk_application_get_windows(app); l != nullptr; l = l->next) {
    auto* window = GTK_WINDOW(l->data);
    GMenuModel* own = own_bar ? own_bar(window) : nullptr;
    // With neither menu, the window keeps its present bar.
    if (own != nullptr || app_bar != nullptr) {
      attach_menu_bar(window, own != nullptr ? own : app_bar);
    }
  }
}

}  // namespace halvora::shell::gtk
