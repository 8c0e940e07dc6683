#include "gtk_print.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <memory>
#include <string>

#include "gtk_scripts.h"
#include "weak_object.h"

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

}  // namespace halvora::shell::gtk
