#include "gtk_window.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gtk_download_progress.h"
#include "gtk_downloads.h"
#include "gtk_graceful_close.h"
#include "gtk_handles.h"
#include "gtk_permissions.h"
#include "gtk_print.h"
#include "gtk_recovery.h"
#include "gtk_scripts.h"
#include "gtk_spelling.h"
#include "gtk_tuning.h"
#include "gtk_unresponsive.h"
#include "gtk_window_content.h"
#include "guarded.h"
#include "signals.h"
#include "window_icon.h"

namespace halvora::shell::gtk {
namespace {

std::optional<url::Url> request_url(WebKitNavigationAction* action) {
  if (action == nullptr) return std::nullopt;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr) return std::nullopt;
  auto parsed = url::parse(uri);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

void ask_new_window(ViewState* state, WebKitNavigationAction* action) {
  // An address that does not parse is refused without asking the shell.
  auto target = request_url(action);
  if (!target || !state->on_new_window) return;
  guarded([&] { return state->on_new_window(*target, WindowFeatures{}); }, NewWindowResponse::deny);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type) {
  // The one handler of the view's decisions, its parts asked in this order: the error page's
  // reload, the close under way, then the navigation policy.
  if (decide_on_error_page(view, decision, type)) return TRUE;
  if (decide_while_closing(view, decision, type)) return TRUE;
  ViewState* state = state_of(view);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      auto target =
          request_url(webkit_navigation_policy_decision_get_navigation_action(navigation));
      bool allow = false;
      if (target && state != nullptr && state->on_navigation) {
        allow = guarded([&] { return state->on_navigation(*target); }, NavigationDecision::deny) ==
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
      if (state != nullptr) {
        ask_new_window(state, webkit_navigation_policy_decision_get_navigation_action(navigation));
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
    default:
      // The web view's own choice: show what it can, download what it cannot.
      return FALSE;
  }
}

}  // namespace

// --- creation --------------------------------------------------------------------------

Result<CreatedWindow> create_window(GtkApplication* app, WindowSpec spec,
                                    const std::vector<std::string>& service_scripts,
                                    const config::Icon& default_icon) {
  if (spec.label.empty()) return fail("a window needs a label");
  if (spec.inner_size.width <= 0 || spec.inner_size.height <= 0) {
    return fail("a window needs a positive size");
  }

  GtkWidget* widget = gtk_application_window_new(app);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, spec.inner_size.width, spec.inner_size.height);
  if (spec.min_inner_size) {
    gtk_widget_set_size_request(widget, spec.min_inner_size->width, spec.min_inner_size->height);
  }
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(widget), FALSE);

  WebKitWebView* view = new_tuned_web_view();
  gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);

  // Top-level document only, at document start, on every load: the services' scripts
  // first, in registration order, then the window's own.
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  auto add_script = [content](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  for (const std::string& source : service_scripts) add_script(source);
  for (const std::string& source : spec.initialization_scripts) add_script(source);

  auto* state = new ViewState;
  state->on_navigation = std::move(spec.on_navigation);
  state->on_new_window = std::move(spec.on_new_window);
  state->on_title_change = std::move(spec.on_title_change);
  attach_view_state(view, state);
  attach_recovery(view, spec.url);

  connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      view, "decide-policy",
      [](WebKitWebView* v, WebKitPolicyDecision* d, WebKitPolicyDecisionType t) {
        return on_decide_policy(v, d, t);
      });

  // window.open() skips the new-window decision and asks for a view directly.
  connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
      view, "create", [](WebKitWebView* v, WebKitNavigationAction* action) -> GtkWidget* {
        if (ViewState* s = state_of(v)) ask_new_window(s, action);
        return nullptr;
      });

  // The one handler of the view's load events, its parts told in this order: recovery, the
  // navigations held for the first load, the command channel, the first page's set-up. (A
  // close under way watches for its empty page with a handler of its own, for its duration.)
  connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed", [](WebKitWebView* v, WebKitLoadEvent event) {
        recovery_load_changed(v, event);
        ViewState* s = state_of(v);
        if (event == WEBKIT_LOAD_STARTED && s != nullptr) release_held_navigations(v, s);
        if (event == WEBKIT_LOAD_COMMITTED && s != nullptr && s->on_document_committed) {
          guarded([&] { s->on_document_committed(v); });
        }
        if (event == WEBKIT_LOAD_FINISHED && s != nullptr && !s->first_load_finished) {
          s->first_load_finished = true;
          flush_queued_scripts(v, s);
          prepare_print_dialog();
          enable_spell_checking(v);
        }
      });

  connect<void(WebKitWebView*, GParamSpec*)>(
      view, "notify::title", [](WebKitWebView* v, GParamSpec*) {
        ViewState* s = state_of(v);
        if (s == nullptr || !s->on_title_change) return;
        const char* title = webkit_web_view_get_title(v);
        auto handle = std::make_shared<WebViewHandle>(v);
        guarded([&] { s->on_title_change(handle, title != nullptr ? title : ""); });
      });

  // window.print() where the page bridge does not run (frames): no dialog opens by
  // itself; every print goes through the shell's print request.
  connect<gboolean(WebKitWebView*, WebKitPrintOperation*)>(
      view, "print", [](WebKitWebView*, WebKitPrintOperation*) -> gboolean { return TRUE; });

  attach_unresponsive_watch(view);
  attach_download_handling(view, std::move(spec.on_download));
  attach_web_permissions(app, view);
  attach_graceful_close(window, view);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(box), wrap_with_download_progress(GTK_WIDGET(view)));
  gtk_window_set_child(window, box);
  g_object_set_data(G_OBJECT(window), kContentBoxKey, box);
  set_web_view(window, view);
  attach_menu_bar(window, gtk_application_get_menubar(app));
  set_window_icon(window, default_icon);
  const std::string href(spec.url.href());
  webkit_web_view_load_uri(view, href.c_str());
  gtk_window_present(window);
  return CreatedWindow{window, view};
}

}  // namespace halvora::shell::gtk
