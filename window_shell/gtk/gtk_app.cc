// The GTK backend's application: one GtkApplication, the start-up hook, windows by
// label, the menu, the services and the shell's own content scheme.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <halvora/base/diagnostics.h>
#include <halvora/window_shell/window_shell.h>

#include "content_scheme.h"
#include "gtk_menu.h"
#include "gtk_services.h"
#include "gtk_web_view.h"
#include "guarded.h"
#include "main_thread.h"
#include "signals.h"

namespace halvora::shell::gtk {
namespace {

// Weak on both sides, so the map does not keep a closed window alive; get_window() finds out on
// the next lookup that it is gone.
struct WindowRecord {
  std::shared_ptr<WeakObject> window;
  std::shared_ptr<WeakObject> view;
};

// Holds the application's state between GApplication's signals. Whichever of on_activate() and
// on_open() comes first runs the start-up hook through start_once(); after that, an activation
// means reopen and an open means new deep links.
class GtkShellApp final : public App {
 public:
  GtkShellApp(GtkApplication* app, config::ShellConfig config,
              std::vector<std::unique_ptr<Service>> services, StartupHook hook)
      : app_(app),
        config_(std::move(config)),
        services_(std::move(services)),
        hook_(std::move(hook)),
        deep_links_(config_.deep_link_schemes) {}

  std::shared_ptr<Window> get_window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    if (it == windows_.end()) return nullptr;
    // get() hands out a strong reference or null, which is why both pointers are released below on
    // either outcome.
    auto* window = static_cast<GtkWindow*>(it->second.window->get());
    auto* view = static_cast<WebKitWebView*>(it->second.view->get());
    std::shared_ptr<Window> handle;
    if (window != nullptr && view != nullptr) {
      // The handle is made while both references are still held, so neither object can be
      // finalised in between.
      handle = std::make_shared<WindowHandle>(it->first, window, view);
    } else {
      windows_.erase(it);  // closed
    }
    if (window != nullptr) g_object_unref(window);
    if (view != nullptr) g_object_unref(view);
    return handle;
  }

  Result<std::shared_ptr<Window>> create_window(WindowSpec spec) override {
    // The lookup also drops the record of a closed window, so its label can be used again.
    if (get_window(spec.label) != nullptr) {
      return fail("a window labelled '" + spec.label + "' exists already");
    }
    // Taken before spec is moved into the call below.
    const std::string label = spec.label;
    auto created = gtk::create_window(app_, std::move(spec), {}, config_.window_icon);
    if (!created) return std::unexpected(created.error());
    windows_[label] = WindowRecord{std::make_shared<WeakObject>(created->window),
                                   std::make_shared<WeakObject>(created->view)};
    return std::make_shared<WindowHandle>(label, created->window, created->view);
  }

  Result<Menu> set_menu(Menu menu) override {
    // menu_handler_ is read when an item is chosen, not now, so on_menu_event() may be called
    // before or after the menu is set.
    auto installed = install_menu(app_, menu, config_, [this](const std::string& id) {
      if (menu_handler_) menu_handler_(*this, id);
    });
    // On failure menu_ keeps describing the previous menu.
    if (!installed) return std::unexpected(installed.error());
    Menu previous = std::move(menu_);
    menu_ = std::move(menu);
    return previous;
  }

  void on_menu_event(MenuEventHandler handler) override { menu_handler_ = std::move(handler); }

  ExternalOpener& opener() override { return opener_; }
  DeepLinks& deep_links() override { return deep_links_; }

  Result<std::optional<std::filesystem::path>> save_dialog(
      std::optional<std::filesystem::path> start_folder,
      std::optional<std::string> proposed_name) override;

  // First activation or first delivery of addresses: the hook runs, exactly once.
  void start_once() {
    if (started_) return;
    // Set before the hook runs: if the hook spins a nested main loop, as save_dialog() does, an
    // activation arriving there takes the reopen path instead of running the hook again.
    started_ = true;
    // Moved into a local, so whatever the hook captured is released when this method returns.
    StartupHook hook = std::move(hook_);
    // Having no hook counts as a successful start.
    Result<> result = hook ? hook(*this) : Result<>{};
    if (!result) fatal("Uygulama kurulumu basarisiz oldu: " + result.error().message);
    report(RunEvent::ready);
  }

  void set_run_event_handler(RunEventHandler handler) { on_event_ = std::move(handler); }
  void report(RunEvent event) {
    if (on_event_) guarded([&] { on_event_(*this, event); });
  }

  void on_activate() {
    if (!started_) {
      start_once();
      return;
    }
    // A second launch without addresses: bring the existing window forward.
    report(RunEvent::reopen);
    if (GtkWindow* window = gtk_application_get_active_window(app_)) gtk_window_present(window);
  }

  void on_open(GFile** files, int count) {
    std::vector<url::Url> urls;
    for (int i = 0; i < count; ++i) {
      char* uri = g_file_get_uri(files[i]);
      std::string text = uri != nullptr ? uri : "";
      g_free(uri);
      // Addresses of other schemes, and those that do not parse, are dropped one by one; the rest
      // are still delivered. Of three files with one foreign address, at most two reach the
      // listener.
      if (!deep_links_.is_deep_link(text)) continue;
      if (auto parsed = url::parse(text)) urls.push_back(std::move(parsed).value());
    }
    if (!started_) {
      // Delivered before the hook runs, so that the addresses are already there when it looks. The
      // returned listener is not called on this path.
      if (!urls.empty()) deep_links_.deliver(std::move(urls));
      start_once();  // the hook fetches the delivery itself
      return;
    }
    if (urls.empty()) return;
    const DeepLinkListener& listener = deep_links_.deliver(std::move(urls));
    if (listener) guarded([&] { listener(*this, deep_links_.latest()); });
  }

  const config::ShellConfig& config() const { return config_; }
  const GioDeepLinks& links() const { return deep_links_; }

 private:
  GtkApplication* app_;
  config::ShellConfig config_;
  std::vector<std::unique_ptr<Service>> services_;
  StartupHook hook_;
  bool started_ = false;
  std::map<std::string, WindowRecord> windows_;
  Menu menu_;
  MenuEventHandler menu_handler_;
  RunEventHandler on_event_;
  GioOpener opener_;
  GioDeepLinks deep_links_;
};

Result<std::optional<std::filesystem::path>> GtkShellApp::save_dialog(
    std::optional<std::filesystem::path> start_folder, std::optional<std::string> proposed_name) {
  // The lambda captures the parameters by reference, which holds because this call does not return
  // before the lambda's result is in.
  return run_on_main_and_wait([&]() -> Result<std::optional<std::filesystem::path>> {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (start_folder && !start_folder->empty()) {
      GFile* folder = g_file_new_for_path(start_folder->c_str());
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
      g_object_unref(folder);
    }
    if (proposed_name) {
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), proposed_name->c_str());
    }
    struct Wait {
      GMainLoop* loop;
      // Preset to cancel, so only an explicit accept yields a path.
      int response = GTK_RESPONSE_CANCEL;
    } wait{g_main_loop_new(nullptr, FALSE)};
    // The handler refers to a local; that works because the loop below runs within the same scope
    // until the response arrives.
    connect<void(GtkNativeDialog*, int)>(chooser, "response",
                                         [&wait](GtkNativeDialog*, int response) {
                                           wait.response = response;
                                           g_main_loop_quit(wait.loop);
                                         });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    // The dialog is modal for the caller: wait for the answer in a nested loop.
    g_main_loop_run(wait.loop);
    g_main_loop_unref(wait.loop);
    std::optional<std::filesystem::path> chosen;
    if (wait.response == GTK_RESPONSE_ACCEPT) {
      if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser))) {
        // A location without a local path gives null; the result is then the same empty optional
        // as for a cancelled dialog.
        if (char* path = g_file_get_path(file)) {
          chosen = std::filesystem::path(path);
          g_free(path);
        }
        g_object_unref(file);
      }
    }
    // Destroying a native dialog does not release the caller's reference, so the unref below is
    // needed as well.
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
    g_object_unref(chooser);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return chosen;
  });
}

// Command-line arguments of the process that are addresses of the shell's own schemes;
// every other argument is ignored (the shell reads no option of its own).
std::vector<std::string> deep_link_arguments(const GioDeepLinks& links) {
  // The kernel lists the arguments here separated by NUL bytes, hence the binary read and the
  // split on '\0'.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  bool first = true;
  // For "app\0x:1\0" (8 bytes) the first pass finds end 3 and skips the program name; the second
  // starts at 4, takes "x:1" up to 7, and start becomes 8, which ends the loop.
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    // A last argument without its NUL runs to the end of the data.
    if (end == std::string::npos) end = all.size();
    std::string arg = all.substr(start, end - start);
    if (!first && links.is_deep_link(arg)) args.push_back(std::move(arg));
    first = false;
    start = end + 1;
  }
  return args;
}

// Owns the reference from gtk_application_new() and the GtkShellApp, which uses the same
// GtkApplication without a reference of its own. The signal handlers connected in run() capture
// the shell as a bare pointer.
class GtkShellApplication final : public Application {
 public:
  GtkShellApplication(GtkApplication* app, std::unique_ptr<GtkShellApp> shell_app)
      : app_(app), shell_app_(std::move(shell_app)) {}
  ~GtkShellApplication() override { g_object_unref(app_); }

  int run(RunEventHandler on_event) override {
    set_main_thread();
    // GTK would end the process with status 1 when it cannot open the display; without
    // a display the shell cannot run at all, which is fatal like any failed start.
    if (!gtk_init_check()) {
      fatal("Uygulama calistirilirken bir hata olustu: ekran acilamadi (DISPLAY)");
    }
    GtkShellApp* shell = shell_app_.get();
    shell->set_run_event_handler(std::move(on_event));
    // GApplication emits startup in the primary instance before the first activate or open, so the
    // content scheme is registered before the hook can create a window.
    connect<void(GApplication*)>(app_, "startup", [shell](GApplication*) {
      register_content_scheme(webkit_web_context_get_default(), shell->config());
    });
    connect<void(GApplication*)>(app_, "activate",
                                 [shell](GApplication*) { shell->on_activate(); });
    connect<void(GApplication*, GFile**, int, const char*)>(
        app_, "open", [shell](GApplication*, GFile** files, int count, const char*) {
          shell->on_open(files, count);
        });
    connect<void(GApplication*)>(app_, "shutdown",
                                 [shell](GApplication*) { shell->report(RunEvent::exit); });

    std::vector<std::string> args = deep_link_arguments(shell->links());
    std::vector<char*> argv;
    static char program[] = "halvora-desktop";
    argv.push_back(program);
    // argv points into the strings of args, so args must stay alive and unchanged until the run
    // returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The closing null is not counted: two addresses make four entries and an argc of 3. With
    // addresses GApplication emits open, without them activate; if an instance with this
    // identifier already runs, the request goes to that one and this process returns.
    return g_application_run(G_APPLICATION(app_), static_cast<int>(argv.size() - 1), argv.data());
  }

 private:
  GtkApplication* app_;
  std::unique_ptr<GtkShellApp> shell_app_;
};

class GtkShellBuilder final : public Builder {
 public:
  Builder& add_service(std::unique_ptr<Service> service) override {
    services_.push_back(std::move(service));
    return *this;
  }
  Builder& on_startup(StartupHook hook) override {
    hook_ = std::move(hook);
    return *this;
  }
  Result<std::unique_ptr<Application>> build(config::ShellConfig config) override {
    // Checked first because gtk_application_new() would only log a critical warning and return
    // null. Failing here also leaves the services and the hook in the builder, so build() can be
    // tried again with another identifier.
    if (!g_application_id_is_valid(config.identifier.c_str())) {
      return fail("invalid application identifier: " + config.identifier);
    }
    g_set_prgname("halvora-desktop");
    g_set_application_name(config.product_name.c_str());
    GtkApplication* app =
        gtk_application_new(config.identifier.c_str(), G_APPLICATION_HANDLES_OPEN);
    if (app == nullptr) return fail("GtkApplication could not be created");
    // config is moved from here on, so its identifier and product name have to be read above. The
    // services and the hook leave the builder too: one builder serves one application.
    auto shell = std::make_unique<GtkShellApp>(app, std::move(config), std::move(services_),
                                               std::move(hook_));
    return std::make_unique<GtkShellApplication>(app, std::move(shell));
  }

 private:
  std::vector<std::unique_ptr<Service>> services_;
  StartupHook hook_;
};

}  // namespace
}  // namespace halvora::shell::gtk

namespace halvora::shell {
std::unique_ptr<Builder> create_default_builder() {
  return std::make_unique<gtk::GtkShellBuilder>();
}
}  // namespace halvora::shell
