#include "permissions/permissions.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <halvora/base/diagnostics.h>
#include <halvora/config/application_page.h>
#include <halvora/config/web_permissions.h>

#include "permissions/notifications.h"
#include "toolkit/guarded.h"
#include "toolkit/signals.h"

namespace halvora::shell::gtk {
namespace {

using config::PermissionAnswer;
using config::PermissionKind;

constexpr const char* kStateKey = "halvora-web-permissions";
constexpr std::string_view REFUSED = "Sayfanin izin istegi reddedildi: ";
constexpr std::string_view REFUSED_BY_USER = "Kullanici izin vermedi: ";

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) {
      return PermissionKind::display_capture;
    }
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video) return PermissionKind::microphone_and_camera;
    return video ? PermissionKind::camera : PermissionKind::microphone;
  }
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::location;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::pointer_lock;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::clipboard_read;
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::device_info;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    return PermissionKind::media_key_system;
  }
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return PermissionKind::website_data_access;
  }
  return PermissionKind::other;
}

// The names navigator.permissions.query() asks about that the table decides.
std::optional<PermissionKind> kind_of_query(std::string_view name) {
  if (name == "notifications") return PermissionKind::notifications;
  if (name == "geolocation") return PermissionKind::location;
  if (name == "microphone") return PermissionKind::microphone;
  if (name == "camera") return PermissionKind::camera;
  return std::nullopt;
}

std::optional<url::Url> page_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr) return std::nullopt;
  auto parsed = url::parse(uri);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

// What a refusal's line names: the kind (and WebKit's type for one the table does not
// know) and the page's origin; never the whole address, which may carry a token.
std::string refusal_text(PermissionKind kind, WebKitPermissionRequest* request,
                         const std::optional<url::Url>& page) {
  std::string text(config::permission_row(kind).name);
  if (kind == PermissionKind::other) text += std::string(" (") + G_OBJECT_TYPE_NAME(request) + ")";
  text += ' ';
  text += page ? page->origin() : std::string("(sayfa yok)");
  return text;
}

bool window_is_going(WebKitWebView* view) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  return root == nullptr || !GTK_IS_WINDOW(root) || !gtk_widget_get_visible(GTK_WIDGET(root));
}

// A question to the user: one kind, for one view's page, and every request of that kind
// that arrived while it waited.
struct Question {
  PermissionKind kind;
  std::shared_ptr<WeakObject> view;
  std::vector<Owned<WebKitPermissionRequest>> requests;
};

class WebPermissions {
 public:
  WebPermissions(GtkApplication* app, url::Url front_end)
      : front_end_(std::move(front_end)), notifications_(app) {}
  ~WebPermissions() {
    alive_.reset();  // a question still on the screen answers nothing from now on
    for (Question& question : questions_) answer_all(question, false);
  }

  void on_request(WebKitWebView* view, WebKitPermissionRequest* request) {
    const PermissionKind kind = kind_of(request);
    const std::optional<url::Url> page = page_of(view);
    PermissionAnswer answer = config::decide_permission(kind, page, front_end_, answers_);
    if (answer == PermissionAnswer::ask && window_is_going(view)) answer = PermissionAnswer::refuse;
    switch (answer) {
      case PermissionAnswer::allow:
        webkit_permission_request_allow(request);
        return;
      case PermissionAnswer::refuse:
        diagnostic(REFUSED, refusal_text(kind, request, page));
        webkit_permission_request_deny(request);
        return;
      case PermissionAnswer::ask:
        queue_question(view, request, kind);
        return;
    }
  }

  // navigator.permissions.query(): what the table would answer. WebKit keeps a state it
  // was told for the life of the web process, so an answer given later in the run shows
  // in a request's outcome, not always here.
  bool on_query(WebKitWebView* view, WebKitPermissionStateQuery* query) {
    auto kind = kind_of_query(webkit_permission_state_query_get_name(query));
    if (!kind) return false;  // WebKit's own answer
    g_autofree char* origin_text =
        webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query));
    auto origin = url::parse(origin_text != nullptr ? origin_text : "");
    // The asking document's origin must be the application's, and so must the page's.
    const bool own = origin && config::has_origin_of(*origin, front_end_);
    WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
    if (own && *kind == PermissionKind::notifications) {
      state = WEBKIT_PERMISSION_STATE_GRANTED;
    } else if (own) {
      switch (config::decide_permission(*kind, page_of(view), front_end_, answers_)) {
        case PermissionAnswer::allow:
          state = WEBKIT_PERMISSION_STATE_GRANTED;
          break;
        case PermissionAnswer::ask:
          state = WEBKIT_PERMISSION_STATE_PROMPT;
          break;
        case PermissionAnswer::refuse:
          break;
      }
    }
    webkit_permission_state_query_finish(query, state);
    return true;
  }

  void on_notification(WebKitWebView* view, WebKitNotification* notification) {
    notifications_.show(view, notification);
  }

 private:
  void queue_question(WebKitWebView* view, WebKitPermissionRequest* request, PermissionKind kind) {
    // The same question for the same view waiting already: this request gets its answer.
    for (Question& question : questions_) {
      if (question.kind == kind && question.view->get<WebKitWebView>().get() == view) {
        question.requests.push_back(Owned<WebKitPermissionRequest>::ref(request));
        return;
      }
    }
    questions_.push_back(Question{
        kind, std::make_shared<WeakObject>(view), {Owned<WebKitPermissionRequest>::ref(request)}});
    if (questions_.size() == 1) show_next();
  }

  // Puts the first waiting question to the user; one question is shown at a time.
  void show_next() {
    while (!questions_.empty()) {
      Question& question = questions_.front();
      Owned<WebKitWebView> live = question.view->get<WebKitWebView>();
      WebKitWebView* view = live.get();
      // Answered meanwhile (a joint request answered both halves), or the window went.
      std::optional<PermissionAnswer> now;
      if (view == nullptr || window_is_going(view)) {
        now = PermissionAnswer::refuse;
      } else {
        const PermissionAnswer decided =
            config::decide_permission(question.kind, page_of(view), front_end_, answers_);
        if (decided != PermissionAnswer::ask) now = decided;
      }
      if (!now) {
        present_question(view, question.kind);
        return;
      }
      if (*now == PermissionAnswer::refuse) {
        diagnostic(REFUSED, refusal_text(question.kind, question.requests.front().get(),
                                         view != nullptr ? page_of(view) : std::nullopt));
      }
      live.reset();
      answer_all(question, *now == PermissionAnswer::allow);
      questions_.pop_front();
    }
  }

  static void answer_all(Question& question, bool allowed) {
    for (const Owned<WebKitPermissionRequest>& request : question.requests) {
      if (allowed) {
        webkit_permission_request_allow(request.get());
      } else {
        webkit_permission_request_deny(request.get());
      }
    }
    question.requests.clear();
  }

  // The user's answer to the question shown (the first waiting one).
  void answered(bool allowed) {
    if (questions_.empty()) return;
    Question question = std::move(questions_.front());
    questions_.pop_front();
    answers_.remember(question.kind, allowed);
    if (!allowed) {
      Owned<WebKitWebView> view = question.view->get<WebKitWebView>();
      const std::optional<url::Url> page = view ? page_of(view.get()) : std::nullopt;
      diagnostic(REFUSED_BY_USER,
                 refusal_text(question.kind, question.requests.front().get(), page));
    }
    answer_all(question, allowed);
    show_next();
  }

  // A window modal to the view's, answered with the mouse or the keyboard: Tab between
  // the buttons, Enter or Space on the focused one, Alt+M refuses and Alt+V allows, Escape
  // (or closing it) refuses. The refusal has the focus, so a key pressed while typing
  // into the page grants nothing.
  void present_question(WebKitWebView* view, PermissionKind kind) {
    GtkWindow* parent = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view)));
    const std::optional<url::Url> page = page_of(view);
    const std::string host = page && page->host() ? std::string(*page->host()) : "Sayfa";
    const std::string text = host + " " + std::string(config::permission_row(kind).question) + ".";

    GtkWidget* dialog = gtk_window_new();
    GtkWindow* window = GTK_WINDOW(dialog);
    gtk_window_set_title(window, "İzin isteği");
    gtk_window_set_transient_for(window, parent);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_resizable(window, FALSE);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_widget_set_margin_top(box, 24);
    gtk_widget_set_margin_bottom(box, 18);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
    gtk_box_append(GTK_BOX(box), label);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    GtkWidget* refuse = gtk_button_new_with_mnemonic("İzin ver_me");
    GtkWidget* allow = gtk_button_new_with_mnemonic("İzin _ver");
    gtk_box_append(GTK_BOX(buttons), refuse);
    gtk_box_append(GTK_BOX(buttons), allow);
    gtk_box_append(GTK_BOX(box), buttons);
    gtk_window_set_child(window, box);

    // Answered once: by a button, or by the window's going (Escape, its close button, the
    // main window's end) as a refusal.
    auto answered_already = std::make_shared<bool>(false);
    std::weak_ptr<bool> alive = alive_;
    auto answer = [this, alive, answered_already](bool allowed) {
      if (*answered_already || alive.expired()) return;
      *answered_already = true;
      guarded([&] { answered(allowed); });
    };
    connect<void(GtkButton*)>(refuse, "clicked", [answer, dialog](GtkButton*) {
      answer(false);
      gtk_window_destroy(GTK_WINDOW(dialog));
    });
    connect<void(GtkButton*)>(allow, "clicked", [answer, dialog](GtkButton*) {
      answer(true);
      gtk_window_destroy(GTK_WINDOW(dialog));
    });
    connect<void(GtkWidget*)>(dialog, "destroy", [answer](GtkWidget*) { answer(false); });

    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType{}),
                         gtk_named_action_new("window.close")));
    gtk_widget_add_controller(dialog, keys);

    gtk_window_set_focus(window, refuse);
    gtk_window_present(window);
  }

  url::Url front_end_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  config::PermissionAnswers answers_;
  std::deque<Question> questions_;  // the first is the one shown
  DesktopNotifications notifications_;
};

WebPermissions* state_of(GtkApplication* app) {
  return static_cast<WebPermissions*>(g_object_get_data(G_OBJECT(app), kStateKey));
}

}  // namespace

void set_up_web_permissions(GtkApplication* app, WebKitWebContext* context,
                            const url::Url& front_end) {
  // Given to every web process as it is made: WebKit asks for them then, and a process
  // made earlier would not have them.
  connect<void(WebKitWebContext*)>(
      context, "initialize-notification-permissions",
      [origins = config::notification_origins(front_end)](WebKitWebContext* c) {
        auto append = [](GList*& list, const std::vector<std::string>& texts) {
          for (const std::string& text : texts) {
            if (WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(text.c_str())) {
              list = g_list_append(list, origin);
            }
          }
        };
        g_autolist(WebKitSecurityOrigin) allowed = nullptr;
        g_autolist(WebKitSecurityOrigin) refused = nullptr;
        append(allowed, origins.allowed);
        append(refused, origins.refused);
        webkit_web_context_initialize_notification_permissions(c, allowed, refused);
      });

  g_object_set_data_full(G_OBJECT(app), kStateKey, new WebPermissions(app, front_end),
                         [](gpointer data) { delete static_cast<WebPermissions*>(data); });
}

template <class Use>
bool ViewPermissions::with_state(Use&& use) {
  Owned<GtkApplication> app = app_.get<GtkApplication>();
  if (!app) return false;
  WebPermissions* permissions = state_of(app.get());
  return permissions != nullptr && guarded([&] { return use(*permissions); }, false);
}

void ViewPermissions::request(WebKitWebView* view, WebKitPermissionRequest* request) {
  const bool decided = with_state([&](WebPermissions& p) {
    p.on_request(view, request);
    return true;
  });
  if (!decided) webkit_permission_request_deny(request);
}

bool ViewPermissions::query(WebKitWebView* view, WebKitPermissionStateQuery* query) {
  return with_state([&](WebPermissions& p) { return p.on_query(view, query); });
}

void ViewPermissions::notification(WebKitWebView* view, WebKitNotification* notification) {
  with_state([&](WebPermissions& p) {
    p.on_notification(view, notification);
    return true;
  });
}

}  // namespace halvora::shell::gtk
