#include "gtk_tuning.h"

#include <epoxy/gl.h>

#include <array>
#include <string>

namespace halvora::shell::gtk {
namespace {

bool g_software_gl = false;  // main thread only

// GL_RENDERER of the toolkit's own GL, or empty when GL is not available.
std::string gl_renderer(GdkDisplay* display) {
  if (!gdk_display_prepare_gl(display, nullptr)) return {};
  GdkGLContext* context = gdk_display_create_gl_context(display, nullptr);
  if (context == nullptr) return {};
  std::string renderer;
  if (gdk_gl_context_realize(context, nullptr)) {
    gdk_gl_context_make_current(context);
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (text != nullptr) renderer = text;
    gdk_gl_context_clear_current();
  }
  g_object_unref(context);
  return renderer;
}

}  // namespace

bool is_software_gl_renderer(std::string_view renderer) {
  static constexpr std::array<std::string_view, 5> kSoftware = {
      "llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"};
  for (std::string_view name : kSoftware) {
    if (renderer.find(name) != std::string_view::npos) return true;
  }
  return false;
}

void choose_rendering(GdkDisplay* display) {
  if (display == nullptr) return;
  g_software_gl = is_software_gl_renderer(gl_renderer(display));
  // GTK reads GSK_RENDERER when it realises its first window, so setting it here, before
  // any window exists, decides the renderer of every window. A user's own choice stands.
  // Only where a compositing manager runs: on an X display without one, GTK's cairo
  // renderer leaves the rounded corners of menus and popovers black.
  if (g_software_gl && gdk_display_is_composited(display) && g_getenv("GSK_RENDERER") == nullptr) {
    g_setenv("GSK_RENDERER", "cairo", FALSE);
  }
}

void tune_web_view(WebKitWebView* view) {
  if (!g_software_gl) return;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace halvora::shell::gtk
