#include "gtk_web_view.h"

#include <exception>
#include <string>
#include <utility>

#include "gtk_downloads.h"
#include "gtk_menu.h"
#include "guarded.h"
#include "main_thread.h"
#include "signals.h"
#include "window_icon.h"

namespace halvora::shell::gtk {
namespace {

constexpr const char* kStateKey = "halvora-view-state";

// What the shell attached to one web view, owned by the view (dies with it).
struct ViewState {
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  TitleChangeHandler on_title_change;
  // Until the first page has finished loading, scripts wait here (their completions
  // are dropped) and run when it has.
  bool first_load_finished = false;
  std::vector<std::string> queued_scripts;
};

ViewState* state_of(WebKitWebView* view) {
  return static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

struct Evaluation {
  ScriptCompletion on_done;  // may be empty
};

void evaluate_now(WebKitWebView* view, std::string_view script, ScriptCompletion on_done) {
  webkit_web_view_evaluate_javascript(
      view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Evaluation> call(static_cast<Evaluation*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::string text;
        if (value != nullptr) {
          if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
            char* raw = jsc_value_to_string(value);
            if (raw != nullptr) text = raw;
            g_free(raw);
          }
          g_object_unref(value);
        }
        if (error != nullptr) g_error_free(error);
        if (call->on_done) guarded([&] { call->on_done(std::move(text)); });
      },
      new Evaluation{std::move(on_done)});
}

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

void flush_queued_scripts(WebKitWebView* view, ViewState* state) {
  std::vector<std::string> queued = std::move(state->queued_scripts);
  state->queued_scripts.clear();
  for (const std::string& script : queued) evaluate_now(view, script, nullptr);
}

GtkPrintSettings* shared_print_settings() {
  static GtkPrintSettings* settings = gtk_print_settings_new();
  return settings;
}

// A file name made from the page title, for "Print to File".
std::string job_basename(const char* title) {
  std::string name = title != nullptr ? title : "";
  for (char& c : name) {
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '-';
  }
  return name.empty() ? std::string("Halvora") : name;
}

}  // namespace

namespace {

// True while a print dialog runs (main thread only). A print request that comes while one
// is showing is refused: the user is already choosing how to print, and WebKit's print
// operation does not survive a second dialog nested in the first one's loop.
bool print_dialog_running = false;

void open_print_dialog(WebKitWebView* view, const std::string& document_title) {
  if (print_dialog_running) return;
  print_dialog_running = true;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  GtkWindow* window = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;

  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(setup);

  // The job, and a PDF saved from the dialog, are named after the document's title
  // (GTK would otherwise name them after the application).
  GtkPrintSettings* settings = shared_print_settings();
  const std::string basename = job_basename(document_title.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, basename.c_str());
  webkit_print_operation_set_print_settings(operation, settings);

  // Returns when the dialog is closed; the event loop keeps running meanwhile.
  WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(operation, window);
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    // Remember the user's choices for the next print, as the system's shared settings.
    GtkPrintSettings* chosen = webkit_print_operation_get_print_settings(operation);
    if (chosen != nullptr && chosen != settings) {
      gtk_print_settings_foreach(
          chosen,
          [](const char* key, const char* value, gpointer data) {
            gtk_print_settings_set(static_cast<GtkPrintSettings*>(data), key, value);
          },
          settings);
      // Keep the user's choices but not the file: the next job is named after its page.
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, nullptr);
    }
  }
  g_object_unref(operation);
  print_dialog_running = false;
}

}  // namespace

void run_print_dialog(WebKitWebView* view) {
  // The title as the page has it now: the view's own title property reaches this process
  // a step behind the page's scripts, so it can still show a title the page has just
  // replaced (such as a signal that was put back a moment ago).
  auto weak = std::make_shared<WeakObject>(view);
  evaluate_now(view, "document.title", [weak](std::string title) {
    auto* live = static_cast<WebKitWebView*>(weak->get());
    if (live == nullptr) return;
    if (title.empty()) {
      const char* known = webkit_web_view_get_title(live);
      title = known != nullptr ? known : "";
    }
    open_print_dialog(live, title);
    g_object_unref(live);
  });
}

// --- WebViewHandle ---------------------------------------------------------------------

WebViewHandle::WebViewHandle(WebKitWebView* view) : ref_(std::make_shared<WeakObject>(view)) {}
WebViewHandle::~WebViewHandle() = default;

WebKitWebView* WebViewHandle::acquire() const { return static_cast<WebKitWebView*>(ref_->get()); }

Result<> WebViewHandle::evaluate_script(std::string_view script) {
  return evaluate_script(script, nullptr);
}

Result<> WebViewHandle::evaluate_script(std::string_view script, ScriptCompletion on_done) {
  if (!on_main_thread()) return fail("scripts are evaluated from the main thread only");
  WebKitWebView* view = acquire();
  if (view == nullptr) return fail("the web view is closed");
  ViewState* state = state_of(view);
  if (state != nullptr && !state->first_load_finished) {
    state->queued_scripts.emplace_back(script);  // its completion is dropped
  } else {
    evaluate_now(view, script, std::move(on_done));
  }
  g_object_unref(view);
  return {};
}

Result<> WebViewHandle::navigate(const url::Url& target) {
  if (!on_main_thread()) return fail("navigation is requested from the main thread only");
  WebKitWebView* view = acquire();
  if (view == nullptr) return fail("the web view is closed");
  const std::string href(target.href());
  webkit_web_view_load_uri(view, href.c_str());
  g_object_unref(view);
  return {};
}

Result<url::Url> WebViewHandle::current_url() {
  return run_on_main_and_wait([this]() -> Result<url::Url> {
    WebKitWebView* view = acquire();
    if (view == nullptr) return fail("the web view is closed");
    const char* uri = webkit_web_view_get_uri(view);
    std::string text = uri != nullptr ? uri : "";
    g_object_unref(view);
    if (text.empty()) return fail("the web view has no address");
    auto parsed = url::parse(text);
    if (!parsed)
      return fail("the web view's address does not parse: " + std::string(parsed.error()));
    return std::move(parsed).value();
  });
}

Result<> WebViewHandle::print() {
  // The dialog always opens from the event loop, never inside the caller, and the posted
  // work holds only a weak reference: the view may be gone by the time it runs.
  post_to_main([ref = ref_] {
    auto* view = static_cast<WebKitWebView*>(ref->get());
    if (view == nullptr) return;
    run_print_dialog(view);
    g_object_unref(view);
  });
  return {};
}

// --- WindowHandle ----------------------------------------------------------------------

WindowHandle::WindowHandle(std::string label, GtkWindow* window, WebKitWebView* view)
    : label_(std::move(label)),
      window_(std::make_shared<WeakObject>(window)),
      view_(std::make_shared<WebViewHandle>(view)) {}
WindowHandle::~WindowHandle() = default;

GtkWindow* WindowHandle::acquire() const { return static_cast<GtkWindow*>(window_->get()); }

Result<bool> WindowHandle::is_fullscreen() {
  if (!on_main_thread()) return fail("the window is asked from the main thread only");
  GtkWindow* window = acquire();
  if (window == nullptr) return fail("the window is closed");
  const bool fullscreen = gtk_window_is_fullscreen(window);
  g_object_unref(window);
  return fullscreen;
}

Result<> WindowHandle::set_fullscreen(bool fullscreen) {
  if (!on_main_thread()) return fail("the window is changed from the main thread only");
  GtkWindow* window = acquire();
  if (window == nullptr) return fail("the window is closed");
  if (fullscreen) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
  g_object_unref(window);
  return {};
}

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

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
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

  auto* state = new ViewState{std::move(spec.on_navigation),
                              std::move(spec.on_new_window),
                              std::move(spec.on_title_change),
                              false,
                              {}};
  g_object_set_data_full(G_OBJECT(view), kStateKey, state,
                         [](gpointer data) { delete static_cast<ViewState*>(data); });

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

  connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed", [](WebKitWebView* v, WebKitLoadEvent event) {
        ViewState* s = state_of(v);
        if (event == WEBKIT_LOAD_FINISHED && s != nullptr && !s->first_load_finished) {
          s->first_load_finished = true;
          flush_queued_scripts(v, s);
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

  attach_download_handling(view, std::move(spec.on_download));

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(view));
  gtk_window_set_child(window, box);
  g_object_set_data(G_OBJECT(window), kContentBoxKey, box);
  g_object_set_data(G_OBJECT(window), kWebViewKey, view);
  attach_menu_bar(window, gtk_application_get_menubar(app));
  set_window_icon(window, default_icon);
  const std::string href(spec.url.href());
  webkit_web_view_load_uri(view, href.c_str());
  gtk_window_present(window);
  return CreatedWindow{window, view};
}

}  // namespace halvora::shell::gtk
