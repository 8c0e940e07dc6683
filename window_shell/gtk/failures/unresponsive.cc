/*
 * Waits out a web process that has stopped answering, then puts a small question window beside the
 * page. A change of responsiveness starts or cancels one timer; when it expires, the state is
 * checked again before the question is built. The answer leads either back to the timer or to a
 * new process for the same address. The timer and the question pointer are the shared state:
 * together they keep a second countdown or a second question from starting.
 */
#include "failures/unresponsive.h"

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include <halvora/base/diagnostics.h>

#include "failures/recovery.h"
#include "recovery/error_page.h"

namespace halvora::shell::gtk {
namespace {

constexpr std::string_view ASKED = "Sayfa yanit vermiyor, kullaniciya soruldu: ";
constexpr std::string_view RESTARTED =
    "Yanit vermeyen sayfanin sureci sonlandirildi, sayfa yeniden yukleniyor: ";

std::string address_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

}  // namespace

// The question's handlers hold a bare pointer to this watch, so the window has to go before the
// watch does.
UnresponsiveWatch::~UnresponsiveWatch() { dismiss(); }

void UnresponsiveWatch::dismiss() {
  if (question_ != nullptr) gtk_window_destroy(question_);  // its destroy handler clears it
}

bool UnresponsiveWatch::responsive() const {
  return webkit_web_view_get_is_web_process_responsive(view_) != FALSE;
}

void UnresponsiveWatch::restart() {
  // Copied before the process is ended, so the load below does not depend on what the view reports
  // afterwards.
  const std::string address = address_of(view_);
  diagnostic(RESTARTED, address);
  // A restart can also come from restart_if_unresponsive() while the countdown still runs, before
  // any question was asked.
  timer_.cancel();
  dismiss();
  // Ended by the shell: recovery leaves it alone, and the load below starts a new process.
  webkit_web_view_terminate_web_process(view_);
  if (!address.empty()) webkit_web_view_load_uri(view_, address.c_str());
}

// Dismissed (Wait, or the question closed without an answer): asked again if it still does
// not answer.
void UnresponsiveWatch::wait() {
  // Has to come before the timer matters: its callback asks only while question_ is null.
  dismiss();
  start_timer();
}

GtkWidget* UnresponsiveWatch::answer_button(const char* label,
                                            void (*on_click)(GtkButton*, gpointer)) {
  GtkWidget* button = gtk_button_new_with_mnemonic(label);
  g_signal_connect(button, "clicked", G_CALLBACK(on_click), this);
  return button;
}

// The question, beside the page's window; not modal, so that the menus (Quit) still work.
void UnresponsiveWatch::ask() {
  auto* parent = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view_)));
  if (parent == nullptr || !gtk_widget_get_visible(GTK_WIDGET(parent))) return;
  const error_page::NotAnsweringText text = error_page::not_answering_text(desktop_language());
  diagnostic(ASKED, address_of(view_));

  GtkWindow* question = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(question, std::string(text.title).c_str());
  gtk_window_set_transient_for(question, parent);
  // If the page's window is destroyed first, the question goes with it, and the destroy handler
  // below clears question_.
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
  GtkWidget* wait = answer_button(
      std::string(text.wait).c_str(),
      +[](GtkButton*, gpointer data) { static_cast<UnresponsiveWatch*>(data)->wait(); });
  GtkWidget* reload = answer_button(
      std::string(text.reload).c_str(),
      +[](GtkButton*, gpointer data) { static_cast<UnresponsiveWatch*>(data)->restart(); });
  gtk_box_append(GTK_BOX(buttons), wait);
  gtk_box_append(GTK_BOX(buttons), reload);
  gtk_box_append(GTK_BOX(box), heading);
  gtk_box_append(GTK_BOX(box), message);
  gtk_box_append(GTK_BOX(box), buttons);
  gtk_window_set_child(question, box);

  question_ = question;
  g_signal_connect(question, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     // Runs whichever way the window goes (an answer, the parent hidden or
                     // destroyed), so question_ never points at a destroyed window and a later
                     // countdown may ask again.
                     static_cast<UnresponsiveWatch*>(data)->question_ = nullptr;
                   }),
                   this);
  // Closed without an answer: as Wait.
  g_signal_connect(question, "close-request",
                   G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                     static_cast<UnresponsiveWatch*>(data)->wait();
                     // TRUE stops GTK's default handling, which would destroy the window; wait()
                     // has already done that through dismiss().
                     return TRUE;
                   }),
                   this);
  // The window hidden (it is closing): no question about a page that is being left.
  g_signal_connect_object(parent, "notify::visible",
                          G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer data) {
                            // The connection is bound to the question's lifetime: the parent
                            // outlives many questions, and a later hide must not reach one that is
                            // gone.
                            if (!gtk_widget_get_visible(GTK_WIDGET(window))) {
                              gtk_window_destroy(GTK_WINDOW(data));
                            }
                          }),
                          question, G_CONNECT_DEFAULT);
  // Keyboard activation lands on Wait, not on the answer that ends the process.
  gtk_window_set_focus(question, wait);
  gtk_window_present(question);
}

void UnresponsiveWatch::start_timer() {
  timer_.start(ASK_AFTER_MS, [this] {
    // Everything is checked at expiry, since 9 s have passed. Reported stuck at 0 s, the page is
    // asked about at 9 s; Wait pressed at 12 s brings the question back at 21 s.
    if (!responsive() && question_ == nullptr && !state_.closing) ask();
  });
}

void UnresponsiveWatch::responsiveness_changed() {
  if (responsive()) {
    // It answers again: the question is moot.
    timer_.cancel();
    dismiss();
  } else if (!timer_.pending() && question_ == nullptr) {
    // A repeated report neither restarts a running countdown nor adds one behind an open question.
    start_timer();
  }
}

bool UnresponsiveWatch::restart_if_unresponsive() {
  if (responsive()) return false;
  restart();
  return true;
}

}  // namespace halvora::shell::gtk
