// A bare web view with the shell's web-process extension, for what the program itself
// never does on request: showing alternate content (an error page) at an application
// address. Loads each case in turn and prints one line per case:
//   <case> <typeof __hvInvoke in the document>
// Cases: "document" (an application page's content at its address: the function),
// "alternate-blank-base" (alternate HTML in place of a failed application address, with
// no base address of its own), "alternate-app-base" (the same, based at the failed
// address: its origin is the application's), "error-page" (WebKit's own page for a load
// that failed, when ARG 3 is an unreachable application address).
//   hv-e2e-channel-probe <extension folder> <application origin> <unreachable app address>
#include <webkit/webkit.h>

#include <cstdio>
#include <string>
#include <vector>

#include "web_extension/channel_protocol.h"

namespace {

struct Probe {
  WebKitWebView* view = nullptr;
  std::vector<std::string> cases;
  std::size_t next = 0;
  std::string origin;
  std::string unreachable;
  bool failed = false;            // the unreachable address's load failed
  bool error_page_shown = false;  // and a document came in its place
  GMainLoop* loop = nullptr;
};

void run_next(Probe& probe);

void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  char* text = value != nullptr ? jsc_value_to_string(value) : g_strdup(error->message);
  std::printf("%s %s\n", probe->cases[probe->next].c_str(), text);
  std::fflush(stdout);
  g_free(text);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  ++probe->next;
  run_next(*probe);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (probe->next >= probe->cases.size()) return;
  if (event == WEBKIT_LOAD_COMMITTED && probe->failed) probe->error_page_shown = true;
  if (event != WEBKIT_LOAD_FINISHED) return;
  // The failed load finishes once, then WebKit's error page loads and finishes again.
  if (probe->cases[probe->next] == "error-page" && !probe->error_page_shown) return;
  const char* script = "typeof window.__hvInvoke";
  webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, on_evaluated,
                                      probe);
}

void run_next(Probe& probe) {
  if (probe.next >= probe.cases.size()) {
    g_main_loop_quit(probe.loop);
    return;
  }
  const std::string& name = probe.cases[probe.next];
  const std::string page = probe.origin + "/probe";
  const char* html = "<!doctype html><title>probe</title><p>probe</p>";
  if (name == "document") {
    webkit_web_view_load_html(probe.view, html, page.c_str());
  } else if (name == "alternate-blank-base") {
    webkit_web_view_load_alternate_html(probe.view, html, probe.unreachable.c_str(), nullptr);
  } else if (name == "alternate-app-base") {
    webkit_web_view_load_alternate_html(probe.view, html, probe.unreachable.c_str(),
                                        probe.unreachable.c_str());
  } else {
    webkit_web_view_load_uri(probe.view, probe.unreachable.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s EXTENSION_DIR APP_ORIGIN UNREACHABLE_APP_ADDRESS\n", argv[0]);
    return 2;
  }
  gtk_init();
  const std::string directory = argv[1];
  Probe probe;
  probe.origin = argv[2];
  probe.unreachable = argv[3];
  probe.cases = {"document", "alternate-blank-base", "alternate-app-base", "error-page"};
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_add_path_to_sandbox(context, directory.c_str(), TRUE);
  webkit_web_context_set_web_process_extensions_directory(context, directory.c_str());
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      context, g_variant_new(halvora::shell::channel_protocol::kInitFormat, probe.origin.c_str(),
                             guint64{0}, ""));  // the origin; no memory limit, no notes
  probe.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  GtkWidget* window = gtk_window_new();
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(probe.view));
  gtk_window_present(GTK_WINDOW(window));
  g_signal_connect(probe.view, "load-changed", G_CALLBACK(on_load_changed), &probe);
  g_signal_connect(probe.view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data) {
                     static_cast<Probe*>(data)->failed = true;
                     return FALSE;  // WebKit's own error page
                   }),
                   &probe);
  probe.loop = g_main_loop_new(nullptr, FALSE);
  run_next(probe);
  g_main_loop_run(probe.loop);
  return 0;
}
