/*
 * Converts the icon to the X11 property layout once, up front, and writes it to the window's X
 * surface each time the window is realized.
 */
#include "window/window_icon.h"

#include "toolkit/x11_compat.h"

#include <X11/Xatom.h>

#include <memory>
#include <vector>

#include "toolkit/signals.h"

namespace halvora::shell::gtk {

void set_window_icon(GtkWindow* window, const config::Icon& icon) {
  // An icon whose byte count does not match its size is ignored silently; 16 by 16 needs exactly
  // 1024 bytes.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return;
  }
  // _NET_WM_ICON: width, height, then one ARGB value per pixel, each a C long.
  auto data = std::make_shared<std::vector<unsigned long>>();
  data->reserve(2 + static_cast<std::size_t>(icon.width) * icon.height);
  data->push_back(static_cast<unsigned long>(icon.width));
  data->push_back(static_cast<unsigned long>(icon.height));
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    const unsigned long r = icon.rgba[i], g = icon.rgba[i + 1], b = icon.rgba[i + 2],
                        a = icon.rgba[i + 3];
    // Red 0x11, green 0x22, blue 0x33 and alpha 0xff give 0xff112233.
    data->push_back((a << 24) | (r << 16) | (g << 8) | b);
  }
  // The handler shares ownership of the data, which therefore outlives this call.
  connect<void(GtkWidget*)>(window, "realize", [data](GtkWidget* widget) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
    GdkDisplay* display = gdk_surface_get_display(surface);
    Display* xdisplay = x11::xdisplay(display);
    const Atom property = x11::atom(display, "_NET_WM_ICON");
    // The length counts elements, not bytes: 258 for a 16 by 16 icon.
    XChangeProperty(xdisplay, x11::xid(surface), property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data->data()),
                    static_cast<int>(data->size()));
  });
}

}  // namespace halvora::shell::gtk
