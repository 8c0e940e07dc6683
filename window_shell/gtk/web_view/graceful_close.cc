#include "web_view/graceful_close.h"

#include <glib-unix.h>

#include <csignal>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/guarded.h"
#include "toolkit/owned.h"
#include "toolkit/signals.h"
#include "web_view/web_view_owner.h"
#include "window/window_content.h"

namespace halvora::shell::gtk {
namespace {

constexpr const char* kClosingKey = "halvora-closing";
constexpr const char* kQuittingKey = "halvora-quitting";
constexpr const char* kEmptyPage = "about:blank";

// One window's close, from the request to its end.
struct Closing {
  Owned<GtkWindow> window;
  WebKitWebView* view = nullptr;  // borrowed: lives as long as the window
  std::vector<std::function<void()>> on_closed;
  guint bound_source = 0;
  guint grace_source = 0;
};

Closing* closing_of(GtkWindow* window) {
  return static_cast<Closing*>(g_object_get_data(G_OBJECT(window), kClosingKey));
}

// The end of a close: the window destroyed, then the callers told. Runs from a timeout,
// never inside one of the view's own signals.
void finish(Closing* closing) {
  if (closing->bound_source != 0) g_source_remove(closing->bound_source);
  if (closing->grace_source != 0) g_source_remove(closing->grace_source);
  g_object_set_data(G_OBJECT(closing->window.get()), kClosingKey, nullptr);
  gtk_window_destroy(closing->window.get());
  closing->window.reset();  // the window has gone before its callers hear of it
  for (auto& done : closing->on_closed) {
    if (done) guarded(done);
  }
  delete closing;
}

gboolean on_bound(gpointer data) {
  auto* closing = static_cast<Closing*>(data);
  closing->bound_source = 0;
  finish(closing);
  return G_SOURCE_REMOVE;
}

gboolean on_grace_over(gpointer data) {
  auto* closing = static_cast<Closing*>(data);
  closing->grace_source = 0;
  finish(closing);
  return G_SOURCE_REMOVE;
}

gboolean on_signal(gpointer data) {
  quit_gracefully(static_cast<GtkApplication*>(data));
  return G_SOURCE_CONTINUE;
}

}  // namespace

// The empty page committed: the page that was shown has been left (its pagehide ran
// before the commit); what it sent is now the network process's to send.
void close_load_changed(WebKitWebView* view, WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  Closing* closing = root != nullptr ? closing_of(GTK_WINDOW(root)) : nullptr;
  if (closing == nullptr || closing->grace_source != 0) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || std::string_view(uri) != kEmptyPage) return;
  closing->grace_source = g_timeout_add(SEND_GRACE_MS, on_grace_over, closing);
}

void close_window_gracefully(GtkWindow* window, std::function<void()> on_closed) {
  if (Closing* closing = closing_of(window)) {
    closing->on_closed.push_back(std::move(on_closed));
    return;
  }
  auto* closing = new Closing;
  closing->window = Owned<GtkWindow>::ref(window);
  closing->view = web_view_of(window);
  closing->on_closed.push_back(std::move(on_closed));
  g_object_set_data(G_OBJECT(window), kClosingKey, closing);

  // Gone for the user at once; the page's visibility becomes "hidden".
  gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
  closing->bound_source = g_timeout_add(CLOSE_BOUND_MS, on_bound, closing);
  if (closing->view == nullptr) {
    // A window without a page (a dialog): nothing to wait for.
    g_source_remove(closing->bound_source);
    closing->bound_source = g_idle_add(on_bound, closing);
    return;
  }
  // From now on the view's owner hands the close its load events (close_load_changed) and
  // its decisions (decide_while_closing).
  if (ViewState* state = state_of(closing->view)) state->closing = true;
  webkit_web_view_load_uri(closing->view, kEmptyPage);
}

void quit_gracefully(GtkApplication* app) {
  if (g_object_get_data(G_OBJECT(app), kQuittingKey) != nullptr) return;
  g_object_set_data(G_OBJECT(app), kQuittingKey, GINT_TO_POINTER(1));
  std::vector<GtkWindow*> windows;
  for (GList* item = gtk_application_get_windows(app); item != nullptr; item = item->next) {
    windows.push_back(GTK_WINDOW(item->data));
  }
  if (windows.empty()) {
    g_application_quit(G_APPLICATION(app));
    return;
  }
  // Held until every window has ended, whatever else holds the application or not.
  g_application_hold(G_APPLICATION(app));
  auto remaining = std::make_shared<std::size_t>(windows.size());
  for (GtkWindow* window : windows) {
    close_window_gracefully(window, [app, remaining] {
      if (--*remaining != 0) return;
      g_application_release(G_APPLICATION(app));
      g_application_quit(G_APPLICATION(app));
    });
  }
}

void quit_gracefully_on_signals(GtkApplication* app) {
  for (int signal : {SIGTERM, SIGINT}) g_unix_signal_add(signal, on_signal, app);
}

void attach_graceful_close(GtkWindow* window) {
  connect<gboolean(GtkWindow*)>(window, "close-request", [](GtkWindow* w) -> gboolean {
    close_window_gracefully(w);
    return TRUE;  // destroyed by the close itself, once the page has been left
  });
}

bool confirm_leaving_while_closing(const ViewState& state, WebKitScriptDialog* dialog) {
  if (!state.closing ||
      webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    return false;
  }
  webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  return true;
}

bool decide_while_closing(const ViewState& state, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type) {
  // Responses keep the web view's own choice.
  if (!state.closing || type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
  bool to_empty_page = false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    to_empty_page = uri != nullptr && std::string_view(uri) == kEmptyPage;
  }
  if (to_empty_page) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return true;
}

}  // namespace halvora::shell::gtk
