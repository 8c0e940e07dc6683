/*
 * Watches whether a web view's content process answers, and asks the user to wait or reload when
 * it stays stuck. WebKit's responsiveness signal starts a timer; when it fires with the page still
 * stuck, a small window asks the question. Wait starts the timer again, while Reload ends the
 * process and loads the address anew. The timer and the question live in one Watch stored on the
 * view, and at most one of each is tracked at a time. Callers can also restart a stuck page
 * directly, without the question.
 */
#include "gtk_unresponsive.h"

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include <halvora/base/diagnostics.h>

#include "error_page/error_page.h"
#include "gtk_graceful_close.h"
#include "gtk_recovery.h"
#include "signals.h"

namespace halvora::shell::gtk {
namespace {

constexpr const char* kWatchKey = "halvora-unresponsive";
constexpr std::string_view ASKED = "Sayfa yanit vermiyor, kullaniciya soruldu: ";
constexpr std::string_view RESTARTED =
    "Yanit vermeyen sayfanin sureci sonlandirildi, sayfa yeniden yukleniyor: ";

// Returns a copy, because WebKit's string belongs to the view and may not outlast a new load. A
// view with no address gives "".
std::string address_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

// One view's watch; dies with the view, and takes its question along.
struct Watch {
  explicit Watch(WebKitWebView* v) : view(v) {}
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  // The timer and the question's signal handlers hold a plain pointer to this object, so both have
  // to go before it does.
  ~Watch() {
    cancel_timer();
    dismiss();
  }

  WebKitWebView* view;  // borrowed: the watch is the view's
  // GLib source ids are never 0, so 0 stands for no timer pending.
  guint timer = 0;
  GtkWindow* question = nullptr;  // while it is shown

  void cancel_timer() {
    if (timer != 0) g_source_remove(timer);
    timer = 0;
  }
  void dismiss() {
    if (question != nullptr) gtk_window_destroy(question);  // its destroy handler clears it
  }
  void start_timer();
};

// Null when no watch was attached to the view; `restart` and the signal handler both allow for
// that.
Watch* watch_of(WebKitWebView* view) {
  return static_cast<Watch*>(g_object_get_data(G_OBJECT(view), kWatchKey));
}

bool responsive(WebKitWebView* view) {
  return webkit_web_view_get_is_web_process_responsive(view) != FALSE;
}

// Shared by the Reload button and `restart_if_unresponsive`. The address is read before the
// process is ended, and the timer and question are cleared first so that neither refers to the
// page being replaced. With no address the process is still ended, but nothing is loaded.
void restart(WebKitWebView* view) {
  const std::string address = address_of(view);
  diagnostic(RESTARTED, address);
  if (Watch* watch = watch_of(view)) {
    watch->cancel_timer();
    watch->dismiss();
  }
  // Ended by the shell: recovery leaves it alone, and the load below starts a new process.
  webkit_web_view_terminate_web_process(view);
  if (!address.empty()) webkit_web_view_load_uri(view, address.c_str());
}

GtkWidget* answer_button(std::string_view label, Watch* watch, bool reload) {
  GtkWidget* button = gtk_button_new_with_mnemonic(std::string(label).c_str());
  // The unary plus turns each lambda into a plain function pointer; the two lambdas have different
  // types. Neither can capture, so the watch arrives as the signal's user data.
  auto on_click = reload
                      ? +[](GtkButton*, gpointer data) { restart(static_cast<Watch*>(data)->view); }
                      : +[](GtkButton*, gpointer data) {
                          auto* w = static_cast<Watch*>(data);
                          w->dismiss();
                          w->start_timer();  // asked again if it still does not answer
                        };
  g_signal_connect(button, "clicked", G_CALLBACK(on_click), watch);
  return button;
}

// The question, beside the page's window; not modal, so that the menus (Quit) still work.
void ask(Watch& watch) {
  auto* parent = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(watch.view)));
  // A view outside a window, or in a hidden one, gets no question.
  if (parent == nullptr || !gtk_widget_get_visible(GTK_WIDGET(parent))) return;
  const error_page::NotAnsweringText text = error_page::not_answering_text(desktop_language());
  diagnostic(ASKED, address_of(watch.view));

  GtkWindow* question = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(question, std::string(text.title).c_str());
  gtk_window_set_transient_for(question, parent);
  // The question cannot outlive the window it belongs to.
  gtk_window_set_destroy_with_parent(question, TRUE);
  gtk_window_set_resizable(question, FALSE);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  for (auto set_margin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom,
                          gtk_widget_set_margin_start, gtk_widget_set_margin_end}) {
    set_margin(box, 18);
  }
  GtkWidget* heading = gtk_label_new(std::string(text.title).c_str());
  gtk_widget_add_css_class(heading, "title-3");
  gtk_label_set_xalign(GTK_LABEL(heading), 0);
  GtkWidget* message = gtk_label_new(std::string(text.message).c_str());
  gtk_label_set_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 50);
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  GtkWidget* wait = answer_button(text.wait, &watch, false);
  gtk_box_append(GTK_BOX(buttons), wait);
  gtk_box_append(GTK_BOX(buttons), answer_button(text.reload, &watch, true));
  gtk_box_append(GTK_BOX(box), heading);
  gtk_box_append(GTK_BOX(box), message);
  gtk_box_append(GTK_BOX(box), buttons);
  gtk_window_set_child(question, box);

  watch.question = question;
  // Clears the pointer however the question ends, by an answer, by `dismiss` or along with its
  // parent; otherwise `dismiss` could destroy it a second time.
  g_signal_connect(question, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Watch*>(data)->question = nullptr;
                   }),
                   &watch);
  // Closed without an answer: as Wait.
  g_signal_connect(question, "close-request",
                   G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                     auto* w = static_cast<Watch*>(data);
                     w->dismiss();
                     w->start_timer();
                     // TRUE stops GTK's default close handling, since `dismiss` has already
                     // destroyed the window.
                     return TRUE;
                   }),
                   &watch);
  // The window hidden (it is closing): no question about a page that is being left.
  g_signal_connect_object(parent, "notify::visible",
                          G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer data) {
                            // Tied to the question's lifetime by `g_signal_connect_object`: once
                            // the question is gone, the parent no longer calls this with a stale
                            // pointer.
                            if (!gtk_widget_get_visible(GTK_WIDGET(window))) {
                              gtk_window_destroy(GTK_WINDOW(data));
                            }
                          }),
                          question, G_CONNECT_DEFAULT);
  // The keyboard starts on Wait, so a stray key press does not end the page's process.
  gtk_window_set_focus(question, wait);
  gtk_window_present(question);
}

// Runs once per start, replacing a timer still pending. With ASK_AFTER_MS at 9000, a page reported
// stuck at 0 s is asked about at 9 s; if the user picks Wait at 12 s, the next question comes at
// 21 s at the earliest.
void Watch::start_timer() {
  cancel_timer();
  timer = g_timeout_add(
      ASK_AFTER_MS,
      [](gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        // The source is removed by the return value below, so its id is forgotten first; otherwise
        // a later `cancel_timer` would try to remove a source that no longer exists.
        watch->timer = 0;
        // Everything is checked again because the page may have recovered, or its window begun to
        // close, since the timer was set.
        if (!responsive(watch->view) && watch->question == nullptr &&
            !view_is_closing(watch->view)) {
          ask(*watch);
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace

void attach_unresponsive_watch(WebKitWebView* view) {
  auto* watch = new Watch(view);
  // The view owns the watch from here on and deletes it through this callback.
  g_object_set_data_full(G_OBJECT(view), kWatchKey, watch,
                         [](gpointer data) { delete static_cast<Watch*>(data); });
  connect<void(WebKitWebView*, GParamSpec*)>(view, "notify::is-web-process-responsive",
                                             [](WebKitWebView* v, GParamSpec*) {
                                               // Looked up on each signal instead of captured, so a
                                               // watch already removed from the view is found as
                                               // null.
                                               Watch* w = watch_of(v);
                                               if (w == nullptr) return;
                                               if (responsive(v)) {
                                                 // It answers again: the question is moot.
                                                 w->cancel_timer();
                                                 // Also closes a question already on the screen, so
                                                 // the user cannot reload a page that has recovered.
                                                 w->dismiss();
                                               } else if (w->timer == 0 && w->question == nullptr) {
                                                 // Only when nothing is pending: a repeated report
                                                 // neither restarts the 9 seconds nor adds a second
                                                 // question.
                                                 w->start_timer();
                                               }
                                             });
}

bool restart_if_unresponsive(WebKitWebView* view) {
  // Asks WebKit for the current state and does not wait for the timer, so a page stuck for less
  // than ASK_AFTER_MS is restarted as well.
  if (responsive(view)) return false;
  restart(view);
  return true;
}

}  // namespace halvora::shell::gtk
