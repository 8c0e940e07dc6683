// The GTK backend's assembly: the builder, and the event loop that gives the main thread to
// the GtkApplication's.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include <halvora/base/diagnostics.h>
#include <halvora/window_shell/window_shell.h>

#include "app/command_line.h"
#include "app/main_thread.h"
#include "app/running_app.h"
#include "drawing/frame_memory.h"
#include "drawing/opaque_popups.h"
#include "drawing/renderer.h"
#include "permissions/permissions.h"
#include "toolkit/owned.h"
#include "toolkit/signals.h"
#include "web_context/content_scheme.h"
#include "web_context/web_context.h"
#include "web_context/website_data.h"
#include "web_view/graceful_close.h"

namespace halvora::shell::gtk {
namespace {

// Before anything asks for the default network session (which creates the data and
// cache folders with the umask): the folders made private, then the cookies kept there.
void keep_website_data(RunningApp& shell) {
  const WebsiteDataFolders folders = make_website_data_private();
  keep_cookies(webkit_network_session_get_default(), folders);
  shell.set_private_cache_folder(folders.cache);
}

class ApplicationLoop final : public EventLoop {
 public:
  ApplicationLoop(Owned<GtkApplication> app, std::unique_ptr<RunningApp> shell_app)
      : app_(std::move(app)), shell_app_(std::move(shell_app)) {}

  int run(const std::vector<std::string>& command_line, RunEventHandler on_event) override {
    set_main_thread();
    choose_rendering_before_display();
    // GTK would end the process with status 1 when it cannot open the display; without
    // a display the shell cannot run at all, which is fatal like any failed start.
    if (!gtk_init_check()) {
      fatal("Uygulama calistirilirken bir hata olustu: ekran acilamadi (DISPLAY)");
    }
    // Before any window exists: the toolkit's renderer is fixed when the first one shows.
    choose_rendering(gdk_display_get_default());
    reuse_frame_buffers();
    keep_popups_opaque(gdk_display_get_default());
    RunningApp* shell = shell_app_.get();
    shell->set_run_event_handler(std::move(on_event));
    connect<void(GApplication*)>(app_.get(), "startup", [shell](GApplication* app) {
      // First of all: the shell's web context is made before anything asks for WebKit's
      // default network session (the website data below does).
      WebKitWebContext* context = shell_web_context();
      set_up_web_permissions(GTK_APPLICATION(app), context, shell->config().front_end_url);
      keep_website_data(*shell);
      register_content_scheme(context, shell->config());
      shell->channel().setup_web_context(context);
      // Starts the network process and resolves the application's host while the window
      // is being made; no request reaches the application before the first page's.
      const std::string host = shell->config().front_end_url.hostname();
      if (!host.empty()) {
        webkit_network_session_prefetch_dns(webkit_network_session_get_default(), host.c_str());
      }
    });
    connect<void(GApplication*)>(app_.get(), "activate",
                                 [shell](GApplication*) { shell->on_activate(); });
    connect<void(GApplication*, GFile**, int, const char*)>(
        app_.get(), "open", [shell](GApplication*, GFile** files, int count, const char*) {
          shell->on_open(files, count);
        });
    connect<void(GApplication*)>(app_.get(), "shutdown", [shell](GApplication*) {
      // Work posted from now on may never run: threads waiting for it give up.
      mark_main_loop_ended();
      shell->report(RunEvent::exit);
    });

    quit_gracefully_on_signals(app_.get());

    std::vector<std::string> args = deep_link_arguments(command_line, shell->links());
    std::vector<char*> argv;
    static char program[] = "halvora-desktop";
    argv.push_back(program);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int status = g_application_run(G_APPLICATION(app_.get()),
                                         static_cast<int>(argv.size() - 1), argv.data());
    mark_main_loop_ended();
    return status;
  }

 private:
  Owned<GtkApplication> app_;
  std::unique_ptr<RunningApp> shell_app_;  // borrows app_, and goes before it
};

class BackendBuilder final : public Builder {
 public:
  Builder& add_service(std::unique_ptr<Service> service) override {
    services_.push_back(std::move(service));
    return *this;
  }
  Builder& on_startup(StartupHook hook) override {
    hook_ = std::move(hook);
    return *this;
  }
  Result<std::unique_ptr<EventLoop>> build(config::ShellConfig config) override {
    if (!g_application_id_is_valid(config.identifier.c_str())) {
      return fail("invalid application identifier: " + config.identifier);
    }
    g_set_prgname("halvora-desktop");
    g_set_application_name(config.product_name.c_str());
    Owned<GtkApplication> app(
        gtk_application_new(config.identifier.c_str(), G_APPLICATION_HANDLES_OPEN));
    if (!app) return fail("GtkApplication could not be created");
    auto shell = std::make_unique<RunningApp>(app.get(), std::move(config), std::move(services_),
                                              std::move(hook_));
    return std::make_unique<ApplicationLoop>(std::move(app), std::move(shell));
  }

 private:
  std::vector<std::unique_ptr<Service>> services_;
  StartupHook hook_;
};

}  // namespace
}  // namespace halvora::shell::gtk

namespace halvora::shell {
std::unique_ptr<Builder> create_default_builder() {
  return std::make_unique<gtk::BackendBuilder>();
}
}  // namespace halvora::shell
