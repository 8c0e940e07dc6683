#include "drawing/renderer.h"

#include <epoxy/gl.h>

#include <array>
#include <string>

namespace halvora::shell::gtk {
namespace {

bool g_software_gl = false;               // main thread only
bool g_decided_early = false;             // main thread only
const char* g_gl_off_variable = nullptr;  // main thread only: the switch the shell set
bool g_toolkit_gl_off = false;  // main thread only: GL turned off in the toolkit by the shell

// GL_RENDERER of the toolkit's own GL, or empty when GL is not available.
std::string gl_renderer(GdkDisplay* display) {
  if (!gdk_display_prepare_gl(display, nullptr)) return {};
  g_autoptr(GdkGLContext) context = gdk_display_create_gl_context(display, nullptr);
  if (context == nullptr) return {};
  std::string renderer;
  if (gdk_gl_context_realize(context, nullptr)) {
    gdk_gl_context_make_current(context);
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (text != nullptr) renderer = text;
    gdk_gl_context_clear_current();
  }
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

ToolkitSwitch toolkit_gl_off_switch(unsigned major, unsigned minor) {
  // GTK 4.16 moved the switches that turn a feature off from GDK_DEBUG to GDK_DISABLE; later
  // releases answer GDK_DEBUG=gl-disable with a warning on every start and keep GL on.
  if (major > 4 || (major == 4 && minor >= 16)) return {"GDK_DISABLE", "gl"};
  return {"GDK_DEBUG", "gl-disable"};
}

bool has_gpu_render_node(const char* dri_folder) {
  g_autoptr(GDir) dir = g_dir_open(dri_folder, 0, nullptr);
  if (dir == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  return found;
}

namespace {

void draw_in_software() {
  g_software_gl = true;
  // GTK reads GSK_RENDERER when it realises its first window, so setting it before any
  // window exists decides the renderer of every window. A user's own choice stands.
  if (g_getenv("GSK_RENDERER") == nullptr) g_setenv("GSK_RENDERER", "cairo", FALSE);
}

// WebKit finds GL off in the toolkit and says so on every start; here that is the choice
// made above, not a failure, so only that one warning is dropped.
void drop_expected_gl_warning(const char* domain, GLogLevelFlags level, const char* message,
                              gpointer) {
  // Only WebKit's own words: the reason after them is GTK's, in the desktop's language.
  if (message != nullptr && g_str_has_prefix(message,
                                             "Disabled hardware acceleration because GTK failed to "
                                             "initialize GL: ")) {
    return;
  }
  g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

void choose_rendering_before_display() {
  if (has_gpu_render_node("/dev/dri")) return;  // ask GL once the display is open
  g_decided_early = true;
  const ToolkitSwitch gl_off =
      toolkit_gl_off_switch(gtk_get_major_version(), gtk_get_minor_version());
  if (g_getenv("GSK_RENDERER") != nullptr || g_getenv("GDK_DEBUG") != nullptr ||
      g_getenv(gl_off.variable) != nullptr) {
    // The user chose how GTK draws: only WebKit's share of the software choice is made.
    g_software_gl = true;
    return;
  }
  g_setenv(gl_off.variable, gl_off.value, TRUE);  // read once, when the display opens
  g_gl_off_variable = gl_off.variable;
  g_toolkit_gl_off = true;
  g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, drop_expected_gl_warning, nullptr);
  draw_in_software();
}

void choose_rendering(GdkDisplay* display) {
  if (g_gl_off_variable != nullptr) {
    // Read already; programs the shell starts (a file manager, a browser) choose for
    // themselves.
    g_unsetenv(g_gl_off_variable);
    g_gl_off_variable = nullptr;
  }
  if (g_decided_early || display == nullptr) return;
  if (is_software_gl_renderer(gl_renderer(display))) draw_in_software();
}

bool draws_in_software() { return g_software_gl; }

bool toolkit_gl_turned_off() { return g_toolkit_gl_off; }

}  // namespace halvora::shell::gtk
