/*
 * Adds one style sheet to a display while it is not composited and takes it away when it is. The
 * state is applied once at the start, then again on each change notice, through the same function.
 */
#include "drawing/opaque_popups.h"

#include "toolkit/compat.h"

namespace halvora::shell::gtk {

// The theme's borders are translucent over nothing (the background stops inside them):
// painting the background under them too makes them opaque.
const char* const kOpaquePopupsCss =
    "popover.background > contents, popover.background > arrow"
    " { border-radius: 0; box-shadow: none; background-clip: border-box; }\n"
    "tooltip, tooltip.csd { border-radius: 0; box-shadow: none; background-clip: border-box; }\n";

namespace {

// Built on first use and kept for the life of the process. Removal goes by instance, so adding and
// removing must use the same provider.
GtkCssProvider* opaque_popups_provider() {
  static GtkCssProvider* const provider = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    compat::load_css(css, kOpaquePopupsCss);
    return css;
  }();
  return provider;
}

void apply_opaque_popups(GdkDisplay* display) {
  auto* provider = GTK_STYLE_PROVIDER(opaque_popups_provider());
  // Removing first makes repeated calls leave the sheet in place at most once.
  gtk_style_context_remove_provider_for_display(display, provider);  // harmless if absent
  if (!gdk_display_is_composited(display)) {
    gtk_style_context_add_provider_for_display(display, provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

void on_composited_changed(GdkDisplay* display, GParamSpec*, gpointer) {
  apply_opaque_popups(display);
}

}  // namespace

void keep_popups_opaque(GdkDisplay* display) {
  if (display == nullptr) return;
  // The signal reports later changes only, so the present state is applied here.
  apply_opaque_popups(display);
  g_signal_connect(display, "notify::composited", G_CALLBACK(on_composited_changed), nullptr);
}

}  // namespace halvora::shell::gtk
