#include "web_view/web_view_owner.h"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <utility>

#include "toolkit/guarded.h"
#include "toolkit/signals.h"
#include "web_extension/channel_protocol.h"
#include "web_view/first_page.h"
#include "web_view/graceful_close.h"
#include "web_view/handles.h"
#include "web_view/print.h"
#include "web_view/spelling.h"

namespace halvora::shell::gtk {
namespace {

constexpr const char* kOwnerKey = "halvora-web-view-owner";

std::optional<url::Url> request_url(WebKitNavigationAction* action) {
  if (action == nullptr) return std::nullopt;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr) return std::nullopt;
  auto parsed = url::parse(uri);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

}  // namespace

WebViewOwner& WebViewOwner::attach(GtkApplication* app, WebKitWebView* view, WindowSpec& spec) {
  auto* owner = new WebViewOwner(app, view, spec);
  g_object_set_data_full(G_OBJECT(view), kOwnerKey, owner,
                         [](gpointer data) { delete static_cast<WebViewOwner*>(data); });
  owner->connect_signals();
  return *owner;
}

WebViewOwner* WebViewOwner::of(WebKitWebView* view) {
  return static_cast<WebViewOwner*>(g_object_get_data(G_OBJECT(view), kOwnerKey));
}

ViewState* state_of(WebKitWebView* view) {
  WebViewOwner* owner = view != nullptr ? WebViewOwner::of(view) : nullptr;
  return owner != nullptr ? &owner->state() : nullptr;
}

WebViewOwner::WebViewOwner(GtkApplication* app, WebKitWebView* view, WindowSpec& spec)
    : view_(view),
      recovery_(view, state_, spec.url),
      unresponsive_(view, state_),
      permissions_(app) {
  state_.on_navigation = std::move(spec.on_navigation);
  state_.on_new_window = std::move(spec.on_new_window);
  state_.on_title_change = std::move(spec.on_title_change);
}

// Each signal once. The handlers die with the view's signal handlers, before the owner (the
// view's data), so `this` outlives every one of them.
void WebViewOwner::connect_signals() {
  connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      view_, "decide-policy",
      [this](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t) {
        return decide_policy(d, t);
      });

  // window.open() skips the new-window decision and asks for a view directly.
  connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
      view_, "create", [this](WebKitWebView*, WebKitNavigationAction* action) -> GtkWidget* {
        ask_new_window(action);
        return nullptr;
      });

  connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view_, "load-changed",
      [this](WebKitWebView*, WebKitLoadEvent event) { load_changed(event); });

  // Recovery's alone. FALSE: WebKit goes on to load-failed, where the page is chosen. No
  // exception is ever made for the certificate.
  connect<gboolean(WebKitWebView*, const char*, GTlsCertificate*, GTlsCertificateFlags)>(
      view_, "load-failed-with-tls-errors",
      [this](WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags) -> gboolean {
        guarded([&] { recovery_.certificate_refused(uri); });
        return FALSE;
      });
  connect<gboolean(WebKitWebView*, WebKitLoadEvent, const char*, GError*)>(
      view_, "load-failed",
      [this](WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error) -> gboolean {
        return guarded([&] { return recovery_.load_failed(uri, error); }, false) ? TRUE : FALSE;
      });
  connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view_, "web-process-terminated",
      [this](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
        guarded([&] { recovery_.web_process_terminated(reason); });
      });
  // The monitor lives for the process; the connection ends with the view.
  g_signal_connect_object(g_network_monitor_get_default(), "network-changed",
                          G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer data) {
                            if (WebViewOwner* owner = of(WEBKIT_WEB_VIEW(data))) {
                              guarded([&] { owner->recovery_.network_changed(available); });
                            }
                          }),
                          view_, G_CONNECT_DEFAULT);

  // The question for a page that does not answer.
  connect<void(WebKitWebView*, GParamSpec*)>(
      view_, "notify::is-web-process-responsive",
      [this](WebKitWebView*, GParamSpec*) { unresponsive_.responsiveness_changed(); });

  connect<void(WebKitWebView*, GParamSpec*)>(
      view_, "notify::title", [this](WebKitWebView*, GParamSpec*) { title_changed(); });

  // window.print() where the page bridge does not run (frames): no dialog opens by
  // itself; every print goes through the shell's print request.
  connect<gboolean(WebKitWebView*, WebKitPrintOperation*)>(
      view_, "print", [](WebKitWebView*, WebKitPrintOperation*) -> gboolean { return TRUE; });

  // The close's: no beforeunload question while the window closes.
  connect<gboolean(WebKitWebView*, WebKitScriptDialog*)>(
      view_, "script-dialog", [this](WebKitWebView*, WebKitScriptDialog* dialog) -> gboolean {
        return confirm_leaving_while_closing(state_, dialog) ? TRUE : FALSE;
      });

  // The application's permission table: requests, the page's queries, its notifications.
  connect<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(
      view_, "permission-request",
      [this](WebKitWebView* v, WebKitPermissionRequest* request) -> gboolean {
        permissions_.request(v, request);
        return TRUE;
      });
  connect<gboolean(WebKitWebView*, WebKitPermissionStateQuery*)>(
      view_, "query-permission-state",
      [this](WebKitWebView* v, WebKitPermissionStateQuery* query) -> gboolean {
        return permissions_.query(v, query) ? TRUE : FALSE;
      });
  connect<gboolean(WebKitWebView*, WebKitNotification*)>(
      view_, "show-notification",
      [this](WebKitWebView* v, WebKitNotification* notification) -> gboolean {
        permissions_.notification(v, notification);
        return TRUE;  // never WebKit's own way to the desktop
      });

  // The web process's messages: the extension's word on its memory, then the command
  // channel's (once it has attached the view).
  connect<gboolean(WebKitWebView*, WebKitUserMessage*)>(
      view_, "user-message-received", [this](WebKitWebView* v, WebKitUserMessage* m) -> gboolean {
        // The extension's own word on its process's memory (no page can send a message):
        // recovery's, whether or not the channel attached the view.
        if (g_strcmp0(webkit_user_message_get_name(m), channel_protocol::kMemoryOverLimitMessage) ==
            0) {
          guarded([&] { recovery_.web_process_over_memory_limit(); });
          return TRUE;
        }
        if (!state_.on_page_message) return FALSE;
        return guarded([&] { return state_.on_page_message(v, m); }, true) ? TRUE : FALSE;
      });
}

// The view's decisions, its parts asked in this order: the error page's reload (recovery),
// the close under way, then the navigation policy. The first that decides ends it.
gboolean WebViewOwner::decide_policy(WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type) {
  if (recovery_.decide_on_error_page(decision, type)) return TRUE;
  if (decide_while_closing(state_, decision, type)) return TRUE;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      auto target =
          request_url(webkit_navigation_policy_decision_get_navigation_action(navigation));
      bool allow = false;
      if (target && state_.on_navigation) {
        allow = guarded([&] { return state_.on_navigation(*target); }, NavigationDecision::deny) ==
                NavigationDecision::allow;
      }
      if (allow) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // No second window ever opens: the shell is asked, and the request is refused.
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      ask_new_window(webkit_navigation_policy_decision_get_navigation_action(navigation));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
    default:
      // The web view's own choice: show what it can, download what it cannot.
      return FALSE;
  }
}

// The view's load events, its parts told in this order:
//   1. recovery: a commit ends the watch over the first page, and is either the shell's
//      error page shown or the page back;
//   2. the first page: the first load has started, so the navigations held until then go;
//   3. the command channel: a new document, whose listeners start afresh;
//   4. the first page: the first load has finished, so the queued scripts run, and the print
//      dialog and the spelling dictionaries are made ready;
//   5. the close under way: the empty page has committed.
// Recovery comes first so that the parts after it read the record as the commit left it.
void WebViewOwner::load_changed(WebKitLoadEvent event) {
  recovery_.load_changed(event);
  if (event == WEBKIT_LOAD_STARTED) release_held_navigations(view_, &state_);
  if (event == WEBKIT_LOAD_COMMITTED && state_.on_document_committed) {
    guarded([&] { state_.on_document_committed(view_); });
  }
  if (event == WEBKIT_LOAD_FINISHED && !state_.first_load_finished) {
    state_.first_load_finished = true;
    flush_queued_scripts(view_, &state_);
    prepare_print_dialog();
    enable_spell_checking(view_);
  }
  if (state_.closing) close_load_changed(view_, event);
}

void WebViewOwner::ask_new_window(WebKitNavigationAction* action) {
  // An address that does not parse is refused without asking the shell.
  auto target = request_url(action);
  if (!target || !state_.on_new_window) return;
  guarded([&] { return state_.on_new_window(*target, WindowFeatures{}); }, NewWindowResponse::deny);
}

void WebViewOwner::title_changed() {
  if (!state_.on_title_change) return;
  const char* title = webkit_web_view_get_title(view_);
  auto handle = std::make_shared<WebViewHandle>(view_);
  guarded([&] { state_.on_title_change(handle, title != nullptr ? title : ""); });
}

}  // namespace halvora::shell::gtk
