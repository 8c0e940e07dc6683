#include "window/window_content.h"

#include "menus/menu_names.h"
#include "toolkit/weak_object.h"

namespace halvora::shell::gtk {

namespace {

bool any_menu_open(GtkWidget* bar) {
  for (GtkWidget* item = gtk_widget_get_first_child(bar); item != nullptr;
       item = gtk_widget_get_next_sibling(item)) {
    for (GtkWidget* child = gtk_widget_get_first_child(item); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) return true;
    }
  }
  return false;
}

// Once the menus are closed (chosen from, or left with Escape), the keyboard goes back to
// the page: without this the menu bar keeps the focus and what the user types next opens
// menus instead of reaching the page. Run from idle, after a move to the next menu (which
// closes one popover and opens another) has settled.
gboolean return_focus_to_page(gpointer data) {
  Owned<GtkWidget> kept = static_cast<WeakObject*>(data)->get<GtkWidget>();
  GtkWidget* bar = kept.get();
  if (bar == nullptr) return G_SOURCE_REMOVE;
  auto* window = GTK_WINDOW(gtk_widget_get_root(bar));
  GtkWidget* focus = window != nullptr ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
  WebKitWebView* view = window != nullptr ? web_view_of(window) : nullptr;
  if (view != nullptr && !any_menu_open(bar) && focus != nullptr &&
      (focus == bar || gtk_widget_is_ancestor(focus, bar))) {
    gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  return G_SOURCE_REMOVE;
}

void on_menu_closed(GtkPopover* /*menu*/, gpointer bar) {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, return_focus_to_page, new WeakObject(bar),
                  [](gpointer weak) { delete static_cast<WeakObject*>(weak); });
}

// Every submenu of the bar is a popover child of its item, made with the bar.
void return_focus_after_menus(GtkWidget* bar) {
  for (GtkWidget* item = gtk_widget_get_first_child(bar); item != nullptr;
       item = gtk_widget_get_next_sibling(item)) {
    for (GtkWidget* child = gtk_widget_get_first_child(item); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_POPOVER(child)) {
        g_signal_connect(child, "closed", G_CALLBACK(on_menu_closed), bar);
      }
    }
  }
}

}  // namespace

void attach_menu_bar(GtkWindow* window, GMenuModel* model) {
  auto* box = static_cast<GtkBox*>(g_object_get_data(G_OBJECT(window), kContentBoxKey));
  if (box == nullptr) return;
  auto* old_bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kMenuBarKey));
  if (old_bar != nullptr) gtk_box_remove(box, old_bar);
  GtkWidget* bar = model != nullptr ? gtk_popover_menu_bar_new_from_model(model) : nullptr;
  if (bar != nullptr) {
    gtk_box_prepend(box, bar);
    return_focus_after_menus(bar);
    name_menu_items_when_shown(bar);
  }
  g_object_set_data(G_OBJECT(window), kMenuBarKey, bar);
}

void set_web_view(GtkWindow* window, WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(window), kWebViewKey, new WeakObject(view),
                         [](gpointer weak) { delete static_cast<WeakObject*>(weak); });
}

WebKitWebView* web_view_of(GtkWindow* window) {
  auto* weak = static_cast<WeakObject*>(g_object_get_data(G_OBJECT(window), kWebViewKey));
  // Alive, so the window's content holds it still: the new reference is not needed.
  return weak != nullptr ? weak->get<WebKitWebView>().get() : nullptr;
}

void show_menu_bars(GtkApplication* app, GMenuModel* app_bar,
                    const std::function<GMenuModel*(GtkWindow*)>& own_bar) {
  if (app_bar != nullptr) gtk_application_set_menubar(app, app_bar);
  for (GList* l = gtk_application_get_windows(app); l != nullptr; l = l->next) {
    auto* window = GTK_WINDOW(l->data);
    GMenuModel* own = own_bar ? own_bar(window) : nullptr;
    if (own != nullptr || app_bar != nullptr) {
      attach_menu_bar(window, own != nullptr ? own : app_bar);
    }
  }
}

}  // namespace halvora::shell::gtk
