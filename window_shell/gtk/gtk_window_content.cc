#include "gtk_window_content.h"

namespace halvora::shell::gtk {

void attach_menu_bar(GtkWindow* window, GMenuModel* model) {
  auto* box = static_cast<GtkBox*>(g_object_get_data(G_OBJECT(window), kContentBoxKey));
  if (box == nullptr) return;
  auto* old_bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kMenuBarKey));
  if (old_bar != nullptr) gtk_box_remove(box, old_bar);
  GtkWidget* bar = model != nullptr ? gtk_popover_menu_bar_new_from_model(model) : nullptr;
  if (bar != nullptr) gtk_box_prepend(box, bar);
  g_object_set_data(G_OBJECT(window), kMenuBarKey, bar);
}

WebKitWebView* web_view_of(GtkWindow* window) {
  return static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), kWebViewKey));
}

}  // namespace halvora::shell::gtk
