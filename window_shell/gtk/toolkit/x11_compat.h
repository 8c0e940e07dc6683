#pragma once
// The X11 backend's own calls, for the few facts only the X server knows (the window's id,
// the work area, the primary monitor, the icon property). GTK 4.18 (Debian 13) deprecates
// them with no replacement: X11 is still a backend GTK ships and the only way to ask the X
// server stays through these calls. So the deprecation is acknowledged here, for these calls
// alone, instead of raising the oldest GTK version for the whole build (which would hide
// later deprecations that do have replacements). Each caller checks the backend first
// (GDK_IS_X11_DISPLAY, GDK_IS_X11_SURFACE, GDK_IS_X11_MONITOR).
// Written December 2026; goes when GTK drops its X11 backend (then so do the callers).

#include <gdk/x11/gdkx.h>

namespace halvora::shell::gtk::x11 {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

inline Display* xdisplay(GdkDisplay* display) { return gdk_x11_display_get_xdisplay(display); }

inline ::Window xid(GdkSurface* surface) { return gdk_x11_surface_get_xid(surface); }

inline Atom atom(GdkDisplay* display, const char* name) {
  return gdk_x11_get_xatom_by_name_for_display(display, name);
}

inline GdkMonitor* primary_monitor(GdkDisplay* display) {
  return gdk_x11_display_get_primary_monitor(display);
}

inline void work_area(GdkMonitor* monitor, GdkRectangle* area) {
  gdk_x11_monitor_get_workarea(monitor, area);
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace halvora::shell::gtk::x11
