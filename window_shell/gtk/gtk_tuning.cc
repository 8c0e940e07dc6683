#include "gtk_tuning.h"

#include <epoxy/gl.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>

#include "gtk_compat.h"

namespace halvora::shell::gtk {

// The theme's borders are translucent over nothing (the background stops inside them):
// painting the background under them too makes them opaque.
const char* const kOpaquePopupsCss =
    "popover.background > contents, popover.background > arrow"
    " { border-radius: 0; box-shadow: none; background-clip: border-box; }\n"
    "tooltip, tooltip.csd { border-radius: 0; box-shadow: none; background-clip: border-box; }\n";

namespace {

bool g_software_gl = false;               // main thread only
bool g_decided_early = false;             // main thread only
const char* g_gl_off_variable = nullptr;  // main thread only: the switch the shell set
bool g_toolkit_gl_off = false;  // main thread only: GL turned off in the toolkit by the shell

// How often the memory bound is checked. WebKit's default (30 s) lets a page that leaks
// fast take many gigabytes between two checks; a check reads the process's own counters.
constexpr double MEMORY_POLL_SECONDS = 0.25;

// libglvnd's list of EGL vendor files; naming an empty file hides every vendor.
constexpr const char* kEglVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";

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

void keep_popups_opaque(GdkDisplay* display) {
  if (display == nullptr) return;
  apply_opaque_popups(display);
  g_signal_connect(display, "notify::composited", G_CALLBACK(on_composited_changed), nullptr);
}

std::uint64_t memory_kill_bound_mib(std::uint64_t physical_bytes) {
  constexpr std::uint64_t LEAST = 1536;
  constexpr std::uint64_t MOST = 4096;
  return std::clamp(physical_bytes / 4 / (1024 * 1024), LEAST, MOST);
}

std::uint64_t process_memory_limit_mib(std::uint64_t physical_bytes) {
  constexpr std::uint64_t KEPT_BACK = 1024;
  constexpr std::uint64_t LEAST = 1024;
  return std::max(memory_kill_bound_mib(physical_bytes) - KEPT_BACK, LEAST);
}

namespace {

// The bound as WebKit takes it, per process: the process is ended when it passes its limit
// (kill threshold 1). Below it WebKit's own thresholds (a third and a half of the limit, far
// above what a page normally takes) only make it release caches.
WebKitMemoryPressureSettings* memory_settings() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  const std::uint64_t physical =
      pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * page_size : 0;
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(
      settings, static_cast<guint>(process_memory_limit_mib(physical)));
  webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
  webkit_memory_pressure_settings_set_poll_interval(settings, MEMORY_POLL_SECONDS);
  return settings;
}

}  // namespace

WebKitWebContext* shell_web_context() {
  static WebKitWebContext* const context = [] {  // lives for the process
    const bool hide_egl = g_toolkit_gl_off && g_getenv(kEglVendorFiles) == nullptr &&
                          g_getenv("__EGL_VENDOR_LIBRARY_DIRS") == nullptr;
    if (hide_egl) g_setenv(kEglVendorFiles, "/dev/null", TRUE);  // an empty vendor list
    g_autoptr(WebKitMemoryPressureSettings) settings = memory_settings();
    // Before the network session exists: it applies to network processes launched after it.
    webkit_network_session_set_memory_pressure_settings(settings);
    auto* made = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
    if (hide_egl) g_unsetenv(kEglVendorFiles);  // before any process is launched
    return made;
  }();
  return context;
}

WebKitWebView* new_tuned_web_view() {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            shell_web_context(), "network-session",
                                            webkit_network_session_get_default(), nullptr));
  if (g_software_gl) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return view;
}

}  // namespace halvora::shell::gtk
