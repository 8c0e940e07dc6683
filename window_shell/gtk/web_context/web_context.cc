#include "web_context/web_context.h"

#include <unistd.h>

#include <algorithm>

#include "drawing/renderer.h"

namespace halvora::shell::gtk {
namespace {

// How often WebKit checks the network process against the bound. Its default (30 s) lets a
// process that leaks fast take many gigabytes between two checks.
constexpr double NETWORK_POLL_SECONDS = 0.25;
// How often WebKit itself checks a web content process, only as a backstop: the
// web-process extension checks every 0.25 s from a thread of its own. WebKit's check reads
// /proc/self/smaps on the page's main thread (17 ms and more for a long script's page, once
// a second and a quarter at any shorter interval): a keystroke that fell into it was shown
// a frame late.
constexpr double WEB_PROCESS_POLL_SECONDS = 30;

// libglvnd's list of EGL vendor files; naming an empty file hides every vendor.
constexpr const char* kEglVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";

}  // namespace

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
WebKitMemoryPressureSettings* memory_settings(double poll_seconds) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(
      settings, static_cast<guint>(web_process_memory_limit_bytes() / (1024 * 1024)));
  webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
  webkit_memory_pressure_settings_set_poll_interval(settings, poll_seconds);
  return settings;
}

}  // namespace

std::uint64_t web_process_memory_limit_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  const std::uint64_t physical =
      pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * page_size : 0;
  return process_memory_limit_mib(physical) * 1024 * 1024;
}

WebKitWebContext* shell_web_context() {
  static WebKitWebContext* const context = [] {  // lives for the process
    const bool hide_egl = toolkit_gl_turned_off() && g_getenv(kEglVendorFiles) == nullptr &&
                          g_getenv("__EGL_VENDOR_LIBRARY_DIRS") == nullptr;
    if (hide_egl) g_setenv(kEglVendorFiles, "/dev/null", TRUE);  // an empty vendor list
    g_autoptr(WebKitMemoryPressureSettings) network = memory_settings(NETWORK_POLL_SECONDS);
    // Before the network session exists: it applies to network processes launched after it.
    webkit_network_session_set_memory_pressure_settings(network);
    g_autoptr(WebKitMemoryPressureSettings) pages = memory_settings(WEB_PROCESS_POLL_SECONDS);
    auto* made = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pages, nullptr));
    if (hide_egl) g_unsetenv(kEglVendorFiles);  // before any process is launched
    return made;
  }();
  return context;
}

WebKitWebView* new_tuned_web_view() {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            shell_web_context(), "network-session",
                                            webkit_network_session_get_default(), nullptr));
  if (draws_in_software()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return view;
}
}  // namespace halvora::shell::gtk
