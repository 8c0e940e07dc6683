#include "web_view/print.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <memory>
#include <string>

#include "toolkit/signals.h"
#include "toolkit/weak_object.h"
#include "web_view/first_page.h"

namespace halvora::shell::gtk {
namespace {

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

// True while a print dialog is up (main thread only). A print request that comes while one
// is showing is refused: the user is already choosing how to print.
bool print_dialog_running = false;

// The user's choices for the next print, as the system's shared settings.
void remember_print_settings(GtkPrintSettings* chosen, GtkPrintSettings* shared) {
  if (chosen == nullptr || chosen == shared) return;
  gtk_print_settings_foreach(
      chosen,
      [](const char* key, const char* value, gpointer data) {
        gtk_print_settings_set(static_cast<GtkPrintSettings*>(data), key, value);
      },
      shared);
  // Keep the user's choices but not the file: the next job is named after its page.
  gtk_print_settings_set(shared, GTK_PRINT_SETTINGS_OUTPUT_URI, nullptr);
}

// The dialog is shown and answers through its response signal, like every dialog of the
// shell (no nested event loop); a chosen print is then run by the operation without a
// dialog of its own.
void open_print_dialog(WebKitWebView* view, const std::string& document_title) {
  if (print_dialog_running) return;
  print_dialog_running = true;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  GtkWindow* window = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;

  g_autoptr(GtkPageSetup) setup = gtk_page_setup_new();
  gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);

  // The job, and a PDF saved from the dialog, are named after the document's title
  // (GTK would otherwise name them after the application).
  GtkPrintSettings* settings = shared_print_settings();
  const std::string basename = job_basename(document_title.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, basename.c_str());

  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, window);
  auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  // What the web view's printing does itself; the dialog offers the rest.
  gtk_print_unix_dialog_set_manual_capabilities(
      unix_dialog,
      static_cast<GtkPrintCapabilities>(
          GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
          GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE |
          GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_SCALE));
  gtk_print_unix_dialog_set_settings(unix_dialog, settings);
  gtk_print_unix_dialog_set_page_setup(unix_dialog, setup);
  gtk_print_unix_dialog_set_embed_page_setup(unix_dialog, TRUE);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

  auto weak_view = std::make_shared<WeakObject>(view);
  connect<void(GtkDialog*, int)>(dialog, "response", [weak_view](GtkDialog* d, int response) {
    print_dialog_running = false;
    auto* chosen_dialog = GTK_PRINT_UNIX_DIALOG(d);
    Owned<WebKitWebView> live = weak_view->get<WebKitWebView>();
    if (response == GTK_RESPONSE_OK && live) {
      g_autoptr(GtkPrintSettings) chosen = gtk_print_unix_dialog_get_settings(chosen_dialog);
      GtkPageSetup* page = gtk_print_unix_dialog_get_page_setup(chosen_dialog);  // not ours
      g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(live.get());
      webkit_print_operation_set_page_setup(operation, page);
      webkit_print_operation_set_print_settings(operation, chosen);
      webkit_print_operation_print(operation);
      remember_print_settings(chosen, shared_print_settings());
    }
    live.reset();
    gtk_window_destroy(GTK_WINDOW(d));
  });
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

void prepare_print_dialog() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        // Asking for the printers loads GTK's print backend modules, which stay loaded;
        // the listing itself runs in the background and stops at the first printer.
        gtk_enumerate_printers([](GtkPrinter*, gpointer) -> gboolean { return TRUE; }, nullptr,
                               nullptr, FALSE);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void run_print_dialog(WebKitWebView* view) {
  // The title as the page has it now: the view's own title property reaches this process
  // a step behind the page's scripts, so it can still show a title the page has just
  // replaced (such as a signal that was put back a moment ago).
  auto weak = std::make_shared<WeakObject>(view);
  evaluate_now(view, "document.title", [weak](std::string title) {
    Owned<WebKitWebView> live = weak->get<WebKitWebView>();
    if (!live) return;
    if (title.empty()) {
      const char* known = webkit_web_view_get_title(live.get());
      title = known != nullptr ? known : "";
    }
    open_print_dialog(live.get(), title);
  });
}

}  // namespace halvora::shell::gtk
