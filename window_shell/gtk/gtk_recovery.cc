#include "gtk_recovery.h"

#include <gio/gio.h>

#include <string>

#include <halvora/base/diagnostics.h>

#include "guarded.h"
#include "recovery_policy.h"
#include "signals.h"

namespace halvora::shell::gtk {
namespace {

constexpr const char* kRecoveryKey = "halvora-recovery";
constexpr std::string_view WEB_PROCESS_ENDED = "Sayfa sureci beklenmedik bicimde kapandi: ";
constexpr std::string_view WAITING_FOR_NETWORK = "Sayfa yuklenemedi, baglanti bekleniyor: ";

struct Recovery {
  std::string first_page;
  CrashRecovery crashes;
  OfflineRetry offline;
};

Recovery* recovery_of(WebKitWebView* view) {
  return static_cast<Recovery*>(g_object_get_data(G_OBJECT(view), kRecoveryKey));
}

std::string reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded the memory limit";
    default:
      return "ended (" + std::to_string(static_cast<int>(reason)) + ")";
  }
}

// Whether a failed main-frame load failed for want of the network (name resolution,
// connection refused or reset, unreachable host, time-out), rather than because it was
// refused, cancelled, turned into a download or named something that cannot load.
bool is_network_failure(const GError* error) {
  if (error == nullptr) return false;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
      error->domain == WEBKIT_MEDIA_ERROR) {
    return false;
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return error->code == WEBKIT_NETWORK_ERROR_FAILED ||
           error->code == WEBKIT_NETWORK_ERROR_TRANSPORT;
  }
  return !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
  Recovery* recovery = recovery_of(view);
  if (recovery == nullptr || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  diagnostic(WEB_PROCESS_ENDED, reason_text(reason));
  const char* shown = webkit_web_view_get_uri(view);
  switch (recovery->crashes.on_crash(CrashRecovery::Clock::now())) {
    case CrashAction::reload_shown_page:
      if (shown != nullptr && *shown != '\0') {
        webkit_web_view_reload(view);
        break;
      }
      [[fallthrough]];  // nothing was shown yet: the first page is what was meant
    case CrashAction::load_first_page:
      webkit_web_view_load_uri(view, recovery->first_page.c_str());
      break;
    case CrashAction::give_up:
      break;  // crashing over and over: a loop of reloads would help nobody
  }
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  Recovery* recovery = recovery_of(view);
  if (recovery == nullptr) return;
  if (auto address = recovery->offline.network_changed(available)) {
    webkit_web_view_load_uri(view, address->c_str());
  }
}

}  // namespace

void attach_recovery(WebKitWebView* view, const url::Url& first_page) {
  auto* recovery = new Recovery{std::string(first_page.href()), CrashRecovery(), OfflineRetry()};
  g_object_set_data_full(G_OBJECT(view), kRecoveryKey, recovery,
                         [](gpointer data) { delete static_cast<Recovery*>(data); });

  connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view, "web-process-terminated",
      [](WebKitWebView* v, WebKitWebProcessTerminationReason reason) {
        guarded([&] { on_web_process_terminated(v, reason); });
      });

  // FALSE: the web view's own error page shows meanwhile.
  connect<gboolean(WebKitWebView*, WebKitLoadEvent, const char*, GError*)>(
      view, "load-failed",
      [](WebKitWebView* v, WebKitLoadEvent, const char* uri, GError* error) -> gboolean {
        if (Recovery* r = recovery_of(v); r != nullptr && uri != nullptr) {
          const bool network = is_network_failure(error);
          guarded([&] { r->offline.load_failed(uri, network); });
          // The user can act on it: the page comes back once the network does.
          if (network) diagnostic(WAITING_FOR_NETWORK, error->message);
        }
        return FALSE;
      });

  connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed", [](WebKitWebView* v, WebKitLoadEvent event) {
        Recovery* r = recovery_of(v);
        const char* uri = webkit_web_view_get_uri(v);
        if (event == WEBKIT_LOAD_COMMITTED && r != nullptr) {
          guarded([&] {
            r->offline.load_committed(uri != nullptr ? uri : "");
            r->crashes.load_committed(CrashRecovery::Clock::now());
          });
        }
      });

  // The monitor lives for the process; the connection ends with the view.
  g_signal_connect_object(g_network_monitor_get_default(), "network-changed",
                          G_CALLBACK(on_network_changed), view, G_CONNECT_DEFAULT);
}

}  // namespace halvora::shell::gtk
