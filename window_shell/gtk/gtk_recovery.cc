#include "gtk_recovery.h"

#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <halvora/base/diagnostics.h>

#include "error_page/error_page.h"
#include "guarded.h"
#include "load_failure.h"
#include "recovery_policy.h"
#include "signals.h"

namespace halvora::shell::gtk {
namespace {

using error_page::LoadFailure;
using error_page::Reason;

constexpr const char* kRecoveryKey = "halvora-recovery";
constexpr std::string_view WEB_PROCESS_ENDED = "Sayfa sureci beklenmedik bicimde kapandi: ";
constexpr std::string_view WAITING_FOR_NETWORK = "Sayfa yuklenemedi, baglanti bekleniyor: ";
constexpr std::string_view UNREACHABLE = "Uygulamaya ulasilamadi, yeniden denenecek: ";
constexpr std::string_view NOT_SECURE = "Guvenli baglanti kurulamadi, sayfa gosterilmedi: ";
constexpr std::string_view KEEPS_CRASHING = "Sayfa art arda kapandi, hata sayfasi gosterildi: ";
constexpr std::string_view FIRST_PAGE_LATE = "Ilk sayfa 20 saniyede gelmedi, yeniden deneniyor: ";
constexpr std::string_view FIRST_PAGE_NEVER = "Ilk sayfa yine gelmedi, hata sayfasi gosterildi: ";
// From the window's start to the first page's commit (or its error): past this, the first
// load is taken for lost (a request nothing ever answered, a start that never began).
constexpr guint FIRST_PAGE_WAIT_MS = 20000;
constexpr std::string_view TOO_MUCH_MEMORY =
    "Sayfa cok fazla bellek kullandi ve kapatildi, hata sayfasi gosterildi: ";

struct Recovery {
  Recovery(std::string first, error_page::Language lang)
      : first_page(std::move(first)), language(lang) {}
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;

  std::string first_page;
  error_page::Language language;
  CrashRecovery crashes;
  OfflineRetry offline;
  BackOffRetry back_off;
  guint back_off_timer = 0;
  // The address WebKit last reported a TLS failure for; its load-failed follows.
  std::optional<std::string> insecure_address;
  // The error page was asked for and has not committed yet: its commit is not the page
  // coming back.
  bool error_page_pending = false;
  // The error page is what the view shows (committed, no page since).
  bool error_page_shown = false;
  // Until something has committed or failed: the watch over the first page, and how many
  // times it was tried again.
  guint first_page_timer = 0;
  int first_page_retries = 0;

  ~Recovery() {
    cancel_timer();
    stop_first_page_watch();
  }
  void cancel_timer() {
    if (back_off_timer != 0) g_source_remove(back_off_timer);
    back_off_timer = 0;
  }
  void stop_first_page_watch() {
    if (first_page_timer != 0) g_source_remove(first_page_timer);
    first_page_timer = 0;
  }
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

// Shows the shell's page for `reason` in place of `address`, which stays the view's
// address: reload, back and the page's button all load it again.
void show_error_page(WebKitWebView* view, Recovery& recovery, Reason reason,
                     const std::string& address, std::string_view engine_error) {
  const std::string html =
      error_page::error_page_html({reason, recovery.language, address, engine_error, address});
  recovery.error_page_pending = true;
  // No base address: the document has no origin of the application's, and nothing on it
  // is relative.
  webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
}

void schedule_back_off(WebKitWebView* view, Recovery& recovery, const std::string& address,
                       std::string_view engine_error) {
  const BackOffRetry::Step step = recovery.back_off.load_failed(address);
  // Quiet: one line for the first failure, none for the retries that fail again.
  if (step.first) diagnostic(UNREACHABLE, engine_error);
  recovery.cancel_timer();
  recovery.back_off_timer = g_timeout_add(
      static_cast<guint>(std::chrono::milliseconds(step.delay).count()),
      [](gpointer data) -> gboolean {
        auto* v = static_cast<WebKitWebView*>(data);
        if (Recovery* r = recovery_of(v)) {
          r->back_off_timer = 0;
          if (const auto& address = r->back_off.address()) {
            webkit_web_view_load_uri(v, address->c_str());
          }
        }
        return G_SOURCE_REMOVE;
      },
      view);  // the timer goes with the Recovery, which goes with the view
}

void watch_first_page(WebKitWebView* view, Recovery& recovery);

// Nothing committed, and no error, FIRST_PAGE_WAIT_MS after the start (or the retry): tried
// once more, then the shell's page for a server that cannot be reached (which goes on
// trying by itself).
gboolean on_first_page_late(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  Recovery* recovery = recovery_of(view);
  if (recovery == nullptr) return G_SOURCE_REMOVE;
  recovery->first_page_timer = 0;
  const char* uri = webkit_web_view_get_uri(view);
  std::string address = uri != nullptr && g_str_has_prefix(uri, "https://") ? uri : "";
  if (address.empty()) address = recovery->first_page;
  if (recovery->first_page_retries++ == 0) {
    diagnostic(FIRST_PAGE_LATE, address);
    webkit_web_view_load_uri(view, address.c_str());
    watch_first_page(view, *recovery);
    return G_SOURCE_REMOVE;
  }
  diagnostic(FIRST_PAGE_NEVER, address);
  // Shown first: the load it replaces is cancelled, which is no news (see load-failed).
  show_error_page(view, *recovery, Reason::unreachable, address, "");
  schedule_back_off(view, *recovery, address, "no answer");
  return G_SOURCE_REMOVE;
}

void watch_first_page(WebKitWebView* view, Recovery& recovery) {
  recovery.stop_first_page_watch();
  // The timer goes with the Recovery, which goes with the view.
  recovery.first_page_timer = g_timeout_add(FIRST_PAGE_WAIT_MS, on_first_page_late, view);
}

// Returns whether WebKit's own page is kept off: the shell's page shown in its place, or
// nothing at all for a load that was cancelled.
bool on_load_failed(WebKitWebView* view, Recovery& recovery, const std::string& address,
                    const GError* error) {
  const LoadFailure failure = load_failure_of(error, recovery.insecure_address == address);
  recovery.insecure_address.reset();
  const bool network = g_network_monitor_get_network_available(g_network_monitor_get_default());
  const std::optional<Reason> reason = error_page::classify_load_failure(failure, network);
  const std::string_view engine_error = error != nullptr ? error->message : "";

  const bool retry_on_network =
      reason && error_page::retry_rule(*reason) != error_page::Retry::never;
  recovery.offline.load_failed(address, retry_on_network);
  if (reason != Reason::unreachable) {
    recovery.back_off.stop();
    recovery.cancel_timer();
  }
  if (!reason) return is_cancellation(error);
  switch (*reason) {
    case Reason::offline:
      diagnostic(WAITING_FOR_NETWORK, engine_error);
      break;
    case Reason::unreachable:
      schedule_back_off(view, recovery, address, engine_error);
      break;
    case Reason::insecure:
      diagnostic(NOT_SECURE, engine_error);
      break;
    case Reason::crashing:
    case Reason::too_much_memory:
      break;
  }
  show_error_page(view, recovery, *reason, address, engine_error);
  return true;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
  Recovery* recovery = recovery_of(view);
  if (recovery == nullptr || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* uri = webkit_web_view_get_uri(view);
  const std::string shown = uri != nullptr ? uri : "";
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
    // Loading it again would take the same memory again: the user decides.
    const std::string& address = shown.starts_with("https://") ? shown : recovery->first_page;
    diagnostic(TOO_MUCH_MEMORY, address);
    show_error_page(view, *recovery, Reason::too_much_memory, address, reason_text(reason));
    return;
  }
  diagnostic(WEB_PROCESS_ENDED, reason_text(reason));
  switch (recovery->crashes.on_crash(CrashRecovery::Clock::now())) {
    case CrashAction::reload_shown_page:
      if (!shown.empty()) {
        webkit_web_view_reload(view);
        break;
      }
      [[fallthrough]];  // nothing was shown yet: the first page is what was meant
    case CrashAction::load_first_page:
      webkit_web_view_load_uri(view, recovery->first_page.c_str());
      break;
    case CrashAction::give_up: {
      // No loop of reloads: the page says what happened, and the user tries again.
      const std::string& address = shown.starts_with("https://") ? shown : recovery->first_page;
      diagnostic(KEEPS_CRASHING, address);
      show_error_page(view, *recovery, Reason::crashing, address, reason_text(reason));
      break;
    }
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

void recovery_load_changed(WebKitWebView* view, WebKitLoadEvent event) {
  Recovery* r = recovery_of(view);
  if (event != WEBKIT_LOAD_COMMITTED || r == nullptr) return;
  r->stop_first_page_watch();
  if (r->error_page_pending) {
    r->error_page_pending = false;  // the shell's page: what failed still waits
    r->error_page_shown = true;
    return;
  }
  r->error_page_shown = false;
  guarded([&] {
    r->offline.load_committed();
    r->back_off.stop();
    r->cancel_timer();
    r->crashes.load_committed(CrashRecovery::Clock::now());
  });
}

bool decide_on_error_page(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type) {
  Recovery* r = recovery_of(view);
  if (r == nullptr || !r->error_page_shown ||
      type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return false;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD ||
      g_strcmp0(webkit_uri_request_get_uri(request), "about:blank") != 0) {
    return false;
  }
  webkit_policy_decision_ignore(decision);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        webkit_web_view_reload(WEBKIT_WEB_VIEW(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
  return true;
}

error_page::Language desktop_language() {
  std::vector<std::string_view> names;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  return error_page::choose_language(names);
}

void attach_recovery(WebKitWebView* view, const url::Url& first_page) {
  auto* recovery = new Recovery(std::string(first_page.href()), desktop_language());
  g_object_set_data_full(G_OBJECT(view), kRecoveryKey, recovery,
                         [](gpointer data) { delete static_cast<Recovery*>(data); });

  connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view, "web-process-terminated",
      [](WebKitWebView* v, WebKitWebProcessTerminationReason reason) {
        guarded([&] { on_web_process_terminated(v, reason); });
      });

  // FALSE: WebKit goes on to load-failed, where the page is chosen. No exception is ever
  // made for the certificate.
  connect<gboolean(WebKitWebView*, const char*, GTlsCertificate*, GTlsCertificateFlags)>(
      view, "load-failed-with-tls-errors",
      [](WebKitWebView* v, const char* uri, GTlsCertificate*, GTlsCertificateFlags) -> gboolean {
        if (Recovery* r = recovery_of(v); r != nullptr && uri != nullptr) {
          guarded([&] { r->insecure_address = uri; });
        }
        return FALSE;
      });

  connect<gboolean(WebKitWebView*, WebKitLoadEvent, const char*, GError*)>(
      view, "load-failed",
      [](WebKitWebView* v, WebKitLoadEvent, const char* uri, GError* error) -> gboolean {
        Recovery* r = recovery_of(v);
        if (r == nullptr || uri == nullptr) return FALSE;
        if (load_failure_of(error, r->insecure_address == uri) == LoadFailure::not_shown) {
          // Cancelled (another load took its place: the retry of the first page, the shell's
          // own page) or refused: the first page is still awaited, and the shell's page
          // still stands — not WebKit's own in its place.
          if (r->error_page_pending) return is_cancellation(error) ? TRUE : FALSE;
        } else {
          r->stop_first_page_watch();  // an error: the page for it follows
        }
        return guarded([&] { return on_load_failed(v, *r, uri, error); }, false) ? TRUE : FALSE;
      });

  watch_first_page(view, *recovery);

  // The monitor lives for the process; the connection ends with the view.
  g_signal_connect_object(g_network_monitor_get_default(), "network-changed",
                          G_CALLBACK(on_network_changed), view, G_CONNECT_DEFAULT);
}

}  // namespace halvora::shell::gtk
