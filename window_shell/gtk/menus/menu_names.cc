#include "menus/menu_names.h"

namespace halvora::shell::gtk {
namespace {

bool is_menu_item(GtkWidget* widget) {
  switch (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget))) {
    case GTK_ACCESSIBLE_ROLE_MENU_ITEM:
    case GTK_ACCESSIBLE_ROLE_MENU_ITEM_CHECKBOX:
    case GTK_ACCESSIBLE_ROLE_MENU_ITEM_RADIO:
      return true;
    default:
      return false;
  }
}

// The first label below `widget` that shows text.
GtkLabel* first_label(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_LABEL(child) && *gtk_label_get_text(GTK_LABEL(child)) != '\0') {
      return GTK_LABEL(child);
    }
    if (GtkLabel* found = first_label(child)) return found;
  }
  return nullptr;
}

bool names_items_by_label() { return gtk_get_major_version() > 4 || gtk_get_minor_version() >= 14; }

void name_items(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (is_menu_item(child)) {
      if (GtkLabel* label = first_label(child)) {
        // From GTK 4.14 on the item names itself after the label it is labelled by, whose name
        // comes out empty: the item is named by its text instead. GTK 4.8 names it by its
        // content (naming it as well would have the text read twice).
        if (names_items_by_label()) {
          gtk_accessible_reset_relation(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
          gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                         gtk_label_get_text(label), -1);
        }
      }
    }
    name_items(child);
  }
}

void on_popover_map(GtkWidget* popover, gpointer) { name_items(popover); }

void watch_popovers(GtkWidget* widget) {
  if (GTK_IS_POPOVER(widget)) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_popover_map),
                                         nullptr);
    g_signal_connect(widget, "map", G_CALLBACK(on_popover_map), nullptr);
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    watch_popovers(child);
  }
}

}  // namespace

void name_menu_items_when_shown(GtkWidget* widget) { watch_popovers(widget); }

}  // namespace halvora::shell::gtk
