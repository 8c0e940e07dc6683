/*
 * Answers the page's questions about windows, web views, monitors and the pointer by reading GTK
 * and GDK state at the moment of the call. Windows and views are looked up by label in the shared
 * registry, and an unknown label gives an error. GTK measures in logical pixels, so sizes and
 * positions taken from it are multiplied by the integer scale factor, while coordinates read from
 * X11 are used as they come. Where the surface is an X11 one, X11 adds or corrects what GDK does
 * not tell.
 */
#include "window/window_queries.h"

#include <webkit/webkit.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <cstring>
#include <string>

#include "toolkit/x11_compat.h"

namespace halvora::shell::gtk {
namespace {

using commands::Monitor;
using commands::PhysicalPosition;
using commands::PhysicalSize;

// Returns the bare error rather than a Result, so that callers with different result types can all
// return it.
std::unexpected<Error> no_window(std::string_view label) {
  return fail("no window labelled '" + std::string(label) + "'");
}

// Geometry comes in logical pixels: a monitor of 1920 by 1080 at scale 2 is reported as 3840 by
// 2160. Outside X11 the work area is the whole monitor. The name is the connector, or else the
// model, and stays at its default when neither is known.
Monitor monitor_info(GdkMonitor* monitor) {
  Monitor out;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  out.position = {geometry.x * scale, geometry.y * scale};
  out.size = {geometry.width * scale, geometry.height * scale};
  GdkRectangle work = geometry;
  if (GDK_IS_X11_MONITOR(monitor)) x11::work_area(monitor, &work);
  out.work_area_position = {work.x * scale, work.y * scale};
  out.work_area_size = {work.width * scale, work.height * scale};
  out.scale_factor = scale;
  const char* name = gdk_monitor_get_connector(monitor);
  if (name == nullptr) name = gdk_monitor_get_model(monitor);
  if (name != nullptr) out.name = name;
  return out;
}

// The frame the window manager draws around an X11 window: left, right, top, bottom.
std::optional<std::array<long, 4>> frame_extents(Display* display, ::Window xid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // With True the atom is looked up, not created; None means that no client of this X server has
  // ever named it, so no window can carry the property.
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
  if (extents == None) return std::nullopt;
  const int status = XGetWindowProperty(display, xid, extents, 0, 4, False, XA_CARDINAL, &type,
                                        &format, &count, &after, &data);
  std::optional<std::array<long, 4>> out;
  // Xlib hands over format 32 data as an array of C longs, whatever the size of a long, hence the
  // cast below. Anything but exactly four cardinals counts as no answer.
  if (status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr) {
    const auto* values = reinterpret_cast<const long*>(data);
    out = std::array<long, 4>{values[0], values[1], values[2], values[3]};
  }
  if (data != nullptr) XFree(data);
  return out;
}

std::string theme_of(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean prefer_dark = FALSE;
  g_autofree gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  return theme_is_dark(g_getenv("GTK_THEME"), theme, prefer_dark) ? "dark" : "light";
}

// The window manager's own word on keeping the window above others (_NET_WM_STATE_ABOVE
// in _NET_WM_STATE): GDK 4 on X11 does not report it in the toplevel's state.
std::optional<bool> kept_above(Display* display, ::Window xid) {
  const Atom state = XInternAtom(display, "_NET_WM_STATE", True);
  const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", True);
  // No value means that X11 cannot tell, and the caller then keeps GDK's answer; false is a
  // definite no.
  if (state == None || above == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, xid, state, 0, 64, False, XA_ATOM, &type, &format,
                                        &count, &after, &data);
  std::optional<bool> out;
  if (status == Success && type == XA_ATOM && format == 32 && data != nullptr) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    out = std::find(atoms, atoms + count, above) != atoms + count;
  } else if (status == Success) {
    out = false;  // no state at all: nothing is kept above
  }
  if (data != nullptr) XFree(data);
  return out;
}

}  // namespace

bool theme_is_dark(const char* gtk_theme_variable, const char* theme_name_setting,
                   bool prefer_dark_setting) {
  // Compares the ending without regard to case. The suffix is copied into a string because
  // g_ascii_strcasecmp needs a terminating null, which a string_view does not promise.
  auto ends_dark = [](std::string_view name) {
    constexpr std::string_view suffix = "-dark";
    return name.size() >= suffix.size() &&
           g_ascii_strcasecmp(std::string(name.substr(name.size() - suffix.size())).c_str(),
                              "-dark") == 0;
  };
  if (gtk_theme_variable != nullptr && *gtk_theme_variable != '\0') {
    const std::string_view value = gtk_theme_variable;
    const std::size_t colon = value.rfind(':');
    // "Adwaita:dark" splits into the name "Adwaita" and the variant "dark", and is dark by its
    // variant; "Adwaita-dark" has no colon and is dark by its name. A plain "Adwaita" is light
    // even when the settings prefer dark, as they are not consulted here.
    if (colon != std::string_view::npos) {
      return value.substr(colon + 1) == "dark" || ends_dark(value.substr(0, colon));
    }
    return ends_dark(value);
  }
  return prefer_dark_setting || (theme_name_setting != nullptr && ends_dark(theme_name_setting));
}

Result<commands::WindowFacts> GtkWindowQueries::window_facts(std::string_view label) {
  // The owned reference keeps the window alive while its facts are read.
  Owned<GtkWindow> window = views_.window(label);
  if (!window) return no_window(label);
  GtkWidget* widget = GTK_WIDGET(window.get());
  commands::WindowFacts facts;
  const char* title = gtk_window_get_title(window.get());
  facts.title = title != nullptr ? title : "";
  const int scale = gtk_widget_get_scale_factor(widget);
  facts.scale_factor = scale;
  facts.inner_size = {gtk_widget_get_width(widget) * scale, gtk_widget_get_height(widget) * scale};
  // A starting value: the outer size differs from the inner one only if the X11 frame is found
  // further down.
  facts.outer_size = facts.inner_size;
  facts.closable = gtk_window_get_deletable(window.get());
  facts.decorated = gtk_window_get_decorated(window.get());
  facts.enabled = gtk_widget_get_sensitive(widget);
  facts.focused = gtk_window_is_active(window.get());
  facts.fullscreen = gtk_window_is_fullscreen(window.get());
  facts.resizable = gtk_window_get_resizable(window.get());
  facts.maximizable = facts.resizable;  // GTK maximizes only what may be resized
  facts.maximized = gtk_window_is_maximized(window.get());
  facts.minimizable = true;  // GTK 4 always lets the window manager minimize
  facts.visible = gtk_widget_get_visible(widget);
  facts.theme = theme_of(widget);

  // A window that is not realized has no surface; the state, monitor and position facts then keep
  // their defaults.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.get()));
  if (surface != nullptr && GDK_IS_TOPLEVEL(surface)) {
    const GdkToplevelState state = gdk_toplevel_get_state(GDK_TOPLEVEL(surface));
    facts.minimized = (state & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
    facts.always_on_top = (state & GDK_TOPLEVEL_STATE_ABOVE) != 0;
    if (GdkMonitor* monitor =
            gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface)) {
      facts.current_monitor = monitor_info(monitor);
    }
  }
  if (surface != nullptr && GDK_IS_X11_SURFACE(surface)) {
    Display* display = x11::xdisplay(gdk_surface_get_display(surface));
    const ::Window xid = x11::xid(surface);
    int x = 0, y = 0;
    ::Window child = None;
    // Replaces the answer taken from GDK above, but only when X11 gives a definite one.
    if (auto above = kept_above(display, xid)) facts.always_on_top = *above;
    // Translates the surface's top left corner into root window coordinates, which are physical
    // pixels already and are not scaled.
    if (XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
      facts.inner_position = PhysicalPosition{x, y};
      facts.outer_position = facts.inner_position;
      if (auto extents = frame_extents(display, xid)) {
        // With the corner at (105, 130), a frame of 5 left, 5 right, 30 top and 5 bottom, and an
        // inner size of 800 by 600, the outer position is (100, 100) and the outer size 810 by
        // 635.
        const auto [left, right, top, bottom] = *extents;
        facts.outer_position =
            PhysicalPosition{x - static_cast<int>(left), y - static_cast<int>(top)};
        facts.outer_size = PhysicalSize{facts.inner_size.width + static_cast<int>(left + right),
                                        facts.inner_size.height + static_cast<int>(top + bottom)};
      }
    }
  }
  return facts;
}

Result<std::vector<Monitor>> GtkWindowQueries::monitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return fail("no display");
  GListModel* list = gdk_display_get_monitors(display);
  std::vector<Monitor> out;
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    // The list model returns a new reference for each item, released at the end of each pass.
    g_autoptr(GdkMonitor) monitor = GDK_MONITOR(g_list_model_get_item(list, i));
    out.push_back(monitor_info(monitor));
  }
  return out;
}

Result<std::optional<Monitor>> GtkWindowQueries::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return fail("no display");
  if (GDK_IS_X11_DISPLAY(display)) {
    if (GdkMonitor* primary = x11::primary_monitor(display)) {
      return std::optional<Monitor>(monitor_info(primary));
    }
  }
  // Without a primary one the first monitor stands in, as desktops treat it.
  HALVORA_TRY(all, monitors());
  // Having no monitor at all is a success without a value, not an error.
  if (all.empty()) return std::optional<Monitor>();
  return std::optional<Monitor>(all.front());
}

Result<PhysicalPosition> GtkWindowQueries::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return fail("the cursor position is not known on this display server");
  }
  Display* xdisplay = x11::xdisplay(display);
  ::Window root = None, child = None;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int mask = 0;
  // Xlib requires all the output arguments, though only the root coordinates are used. The call
  // returns False when the pointer is not on the same screen as the given window.
  if (!XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &root, &child, &root_x, &root_y, &x, &y,
                     &mask)) {
    return fail("the cursor is on another screen");
  }
  return PhysicalPosition{root_x, root_y};
}

// Success means only that the change was asked for: the window manager carries it out later and
// may decline.
Result<> GtkWindowQueries::toggle_maximize(std::string_view label) {
  Owned<GtkWindow> window = views_.window(label);
  if (!window) return no_window(label);
  if (gtk_window_is_maximized(window.get())) {
    gtk_window_unmaximize(window.get());
  } else {
    gtk_window_maximize(window.get());
  }
  return {};
}

std::vector<commands::WebViewInfo> GtkWebViewQueries::web_views() {
  std::vector<commands::WebViewInfo> out;
  // A web view goes by the label of its window, so both fields get the same text.
  for (const std::string& label : views_.labels()) out.push_back({label, label});
  return out;
}

Result<PhysicalPosition> GtkWebViewQueries::web_view_position(std::string_view label) {
  Owned<WebKitWebView> view = views_.view(label);
  Owned<GtkWindow> window = views_.window(label);
  if (!view || !window) return fail("no web view labelled '" + std::string(label) + "'");
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), point;
  // The result is relative to the window, not to the screen: a view below a menu bar 30 logical
  // pixels high is at y = 60 at scale 2. The computation fails when the two widgets share no
  // ancestor.
  if (!gtk_widget_compute_point(GTK_WIDGET(view.get()), GTK_WIDGET(window.get()), &origin,
                                &point)) {
    return fail("the web view is not shown");
  }
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view.get()));
  return PhysicalPosition{static_cast<int>(point.x) * scale, static_cast<int>(point.y) * scale};
}

Result<PhysicalSize> GtkWebViewQueries::web_view_size(std::string_view label) {
  Owned<WebKitWebView> view = views_.view(label);
  if (!view) return fail("no web view labelled '" + std::string(label) + "'");
  GtkWidget* widget = GTK_WIDGET(view.get());
  const int scale = gtk_widget_get_scale_factor(widget);
  // A view that has not been laid out yet has a width and height of 0, which is returned as a
  // success.
  return PhysicalSize{gtk_widget_get_width(widget) * scale, gtk_widget_get_height(widget) * scale};
}

}  // namespace halvora::shell::gtk
