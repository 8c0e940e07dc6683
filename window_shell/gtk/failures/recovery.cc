#include "failures/recovery.h"

#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <halvora/base/diagnostics.h>

#include "failures/load_failure.h"
#include "recovery/error_page.h"
#include "recovery/recovery_policy.h"
#include "toolkit/desktop_languages.h"
#include "toolkit/guarded.h"
#include "web_context/memory_notes.h"

namespace halvora::shell::gtk {
namespace {

using error_page::LoadFailure;
using error_page::Reason;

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

// A page of the web (the application's or another site's): not about:blank, nor the shell's
// content scheme.
bool is_web_address(const std::string& uri) { return uri.starts_with("https://"); }

}  // namespace

Recovery::Recovery(WebKitWebView* view, ViewState& state, const url::Url& first_page)
    : view_(view), state_(state), first_page_(first_page.href()), language_(desktop_language()) {
  watch_first_page();
}

// Shows the shell's page for `reason` in place of `address`, which stays the view's
// address: reload, back and the page's button all load it again.
void Recovery::show_error_page(Reason reason, const std::string& address,
                               std::string_view engine_error) {
  const std::string html =
      error_page::error_page_html({reason, language_, address, engine_error, address});
  state_.error_page_coming = true;
  // No base address: the document has no origin of the application's, and nothing on it
  // is relative.
  webkit_web_view_load_alternate_html(view_, html.c_str(), address.c_str(), nullptr);
}

void Recovery::schedule_back_off(const std::string& address, std::string_view engine_error) {
  const recovery::BackOffRetry::Step step = back_off_.load_failed(address);
  // Quiet: one line for the first failure, none for the retries that fail again.
  if (step.first) diagnostic(UNREACHABLE, engine_error);
  const auto delay_ms = static_cast<guint>(std::chrono::milliseconds(step.delay).count());
  back_off_timer_.start(delay_ms, [this] {
    if (const auto& address = back_off_.address()) {
      webkit_web_view_load_uri(view_, address->c_str());
    }
  });
}

void Recovery::watch_first_page() {
  first_page_timer_.start(FIRST_PAGE_WAIT_MS, [this] { first_page_late(); });
}

// Nothing committed, and no error, FIRST_PAGE_WAIT_MS after the start (or the retry): tried
// once more, then the shell's page for a server that cannot be reached (which goes on
// trying by itself).
void Recovery::first_page_late() {
  const char* uri = webkit_web_view_get_uri(view_);
  const std::string shown = uri != nullptr ? uri : "";
  const std::string& address = is_web_address(shown) ? shown : first_page_;
  if (first_page_retries_++ == 0) {
    diagnostic(FIRST_PAGE_LATE, address);
    webkit_web_view_load_uri(view_, address.c_str());
    watch_first_page();
    return;
  }
  diagnostic(FIRST_PAGE_NEVER, address);
  // Shown first: the load it replaces is cancelled, which is no news (see load_failed).
  show_error_page(Reason::unreachable, address, "");
  schedule_back_off(address, "no answer");
}

// The failure's page: returns whether WebKit's own page is kept off.
bool Recovery::show_failure(const std::string& address, LoadFailure failure, const GError* error) {
  insecure_address_.reset();
  const bool network = g_network_monitor_get_network_available(g_network_monitor_get_default());
  const std::optional<Reason> reason = error_page::classify_load_failure(failure, network);
  const std::string_view engine_error = error != nullptr ? error->message : "";

  const bool retry_on_network =
      reason && error_page::retry_rule(*reason) != error_page::Retry::never;
  offline_.load_failed(address, retry_on_network);
  if (reason != Reason::unreachable) {
    back_off_.stop();
    back_off_timer_.cancel();
  }
  if (!reason) return is_cancellation(error);
  switch (*reason) {
    case Reason::offline:
      diagnostic(WAITING_FOR_NETWORK, engine_error);
      break;
    case Reason::unreachable:
      schedule_back_off(address, engine_error);
      break;
    case Reason::insecure:
      diagnostic(NOT_SECURE, engine_error);
      break;
    case Reason::crashing:
    case Reason::too_much_memory:
      break;
  }
  show_error_page(*reason, address, engine_error);
  return true;
}

bool Recovery::load_failed(const char* uri, const GError* error) {
  if (uri == nullptr) return false;
  const LoadFailure failure = load_failure_of(error, insecure_address_ == uri);
  if (failure == LoadFailure::not_shown) {
    // Cancelled (another load took its place: the retry of the first page, the shell's
    // own page) or refused: the first page is still awaited, and the shell's page still
    // stands — not WebKit's own in its place.
    if (state_.error_page_coming) return is_cancellation(error);
  } else {
    first_page_timer_.cancel();  // an error: the page for it follows
  }
  return guarded([&] { return show_failure(uri, failure, error); }, false);
}

void Recovery::certificate_refused(const char* uri) {
  if (uri != nullptr) insecure_address_ = uri;
}

void Recovery::web_process_over_memory_limit() {
  if (ending_for_memory_) return;  // one message for each of the process's pages
  ending_for_memory_ = true;
  webkit_web_view_terminate_web_process(view_);
}

void Recovery::web_process_terminated(WebKitWebProcessTerminationReason reason) {
  if (std::exchange(ending_for_memory_, false)) reason = WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
  // A process whose page never let it say so ends itself, and WebKit sees a crash.
  if (reason == WEBKIT_WEB_PROCESS_CRASHED &&
      take_memory_note(webkit_web_view_get_page_id(view_))) {
    reason = WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
  }
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* uri = webkit_web_view_get_uri(view_);
  const std::string shown = uri != nullptr ? uri : "";
  // The address the shell's page stands for: what was shown, or else the first page.
  const std::string& address = is_web_address(shown) ? shown : first_page_;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
    // Loading it again would take the same memory again: the user decides.
    diagnostic(TOO_MUCH_MEMORY, address);
    show_error_page(Reason::too_much_memory, address, reason_text(reason));
    return;
  }
  diagnostic(WEB_PROCESS_ENDED, reason_text(reason));
  switch (crashes_.on_crash(recovery::CrashRecovery::Clock::now())) {
    case recovery::CrashAction::reload_shown_page:
      if (!shown.empty()) {
        webkit_web_view_reload(view_);
        break;
      }
      [[fallthrough]];  // nothing was shown yet: the first page is what was meant
    case recovery::CrashAction::load_first_page:
      webkit_web_view_load_uri(view_, first_page_.c_str());
      break;
    case recovery::CrashAction::give_up:
      // No loop of reloads: the page says what happened, and the user tries again.
      diagnostic(KEEPS_CRASHING, address);
      show_error_page(Reason::crashing, address, reason_text(reason));
      break;
  }
}

void Recovery::network_changed(bool available) {
  if (auto address = offline_.network_changed(available)) {
    webkit_web_view_load_uri(view_, address->c_str());
  }
}

void Recovery::load_changed(WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  first_page_timer_.cancel();
  if (state_.error_page_coming) {
    state_.error_page_coming = false;  // the shell's page: what failed still waits
    state_.error_page_shown = true;
    return;
  }
  state_.error_page_shown = false;
  guarded([&] {
    offline_.load_committed();
    back_off_.stop();
    back_off_timer_.cancel();
    crashes_.load_committed(recovery::CrashRecovery::Clock::now());
  });
}

bool Recovery::decide_on_error_page(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (!state_.error_page_shown || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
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
      g_object_ref(view_), g_object_unref);
  return true;
}

error_page::Language desktop_language() {
  return error_page::choose_language(desktop_language_names());
}

}  // namespace halvora::shell::gtk
