/*
 * Answers the application's activate and open signals and gives the start-up hook the App it works
 * with. Whichever signal comes first leads to start_once; after that an activation brings a window
 * forward, and an open passes its addresses to the page and then to the listener. Windows are kept
 * in the channel's views under their labels, so lookup, creation and page events share that one
 * channel. The started_ flag separates the two phases, and the run event handler has to be set
 * before the loop starts to hear of all events.
 */
#pragma once
// The GTK backend's running application as the shell sees it: windows by label, the
// menu, the services, the start-up hook and the deliveries of deep links.

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include <halvora/base/diagnostics.h>
#include <halvora/window_shell/window_shell.h>

#include "app/main_thread.h"
#include "app/services.h"
#include "commands/page_scripts.h"
#include "menus/menu_bar.h"
#include "toolkit/guarded.h"
#include "web_view/channel.h"
#include "web_view/handles.h"
#include "window/window.h"

namespace halvora::shell::gtk {

class RunningApp final : public App {
 public:
  RunningApp(GtkApplication* app, config::ShellConfig config,
             std::vector<std::unique_ptr<Service>> services, StartupHook hook)
      : app_(app),
        config_(std::move(config)),
        services_(std::move(services)),
        hook_(std::move(hook)),
        deep_links_(config_.deep_link_schemes) {}

  // Makes a new handle on each call, so two handles for one label are different objects. Both the
  // window and its view must still be there, else the caller gets null.
  std::shared_ptr<Window> get_window(std::string_view label) override {
    Owned<GtkWindow> window = channel_->views().window(label);
    Owned<WebKitWebView> view = channel_->views().view(label);
    if (!window || !view) return nullptr;  // closed
    return std::make_shared<WindowHandle>(std::string(label), window.get(), view.get());
  }

  Result<std::shared_ptr<Window>> create_window(WindowSpec spec) override {
    if (get_window(spec.label) != nullptr) {
      return fail("a window labelled '" + spec.label + "' exists already");
    }
    // Copied first, because `spec` is moved into the call below and the label is needed again
    // afterwards.
    const std::string label = spec.label;
    // The namespace is spelled out because the member of the same name hides the free function.
    auto created =
        gtk::create_window(app_, std::move(spec), service_page_scripts(), config_.window_icon);
    if (!created) return std::unexpected(created.error());
    channel_->attach(label, created->window, created->view);
    return std::make_shared<WindowHandle>(label, created->window, created->view);
  }

  Result<Menu> set_menu(Menu menu) override {
    // The callback reads menu_handler_ when an item is chosen, so on_menu_event may be called
    // before or after the menu is set, and a later handler replaces the earlier one for the same
    // menu.
    auto installed = install_menu(app_, menu, config_, [this](const std::string& id) {
      if (menu_handler_) menu_handler_(*this, id);
    });
    if (!installed) return std::unexpected(installed.error());
    // Reached only when the installation succeeded: after an error menu_ still holds the earlier
    // menu. The first call returns a default-made Menu.
    Menu previous = std::move(menu_);
    menu_ = std::move(menu);
    return previous;
  }

  void on_menu_event(MenuEventHandler handler) override { menu_handler_ = std::move(handler); }

  ExternalOpener& opener() override { return opener_; }
  DeepLinks& deep_links() override { return deep_links_; }

  void save_dialog(std::string_view parent, std::optional<std::filesystem::path> start_folder,
                   std::optional<std::string> proposed_name, SaveDialogCompletion on_done) override;
  // Without the qualifier this would call itself.
  MainThreadPoster main_thread_poster() override { return gtk::main_thread_poster(); }
  std::optional<std::filesystem::path> private_cache_folder() override { return cache_folder_; }
  void set_private_cache_folder(std::optional<std::filesystem::path> folder) {
    cache_folder_ = std::move(folder);
  }

  // First activation or first delivery of addresses: the hook runs, exactly once.
  void start_once() {
    if (started_) return;
    // Set before the hook runs, so that an activation arriving while the hook is at work cannot
    // start it a second time.
    started_ = true;
    // Moved into a local, so that what the hook captured is released when this function returns.
    // An empty hook counts as success.
    StartupHook hook = std::move(hook_);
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
      g_autofree char* uri = g_file_get_uri(files[i]);
      // A file without a URI becomes an empty text, which has no colon and is dropped by the next
      // check.
      const std::string text = uri != nullptr ? uri : "";
      if (!deep_links_.is_deep_link(text)) continue;
      if (auto parsed = url::parse(text)) urls.push_back(std::move(parsed).value());
    }
    // Deliver first, then start: the hook can then read the addresses through get_current(). The
    // start happens even when no address was usable, since this signal came in place of an
    // activation.
    if (!started_) {
      if (!urls.empty()) deep_links_.deliver(std::move(urls));
      start_once();  // the hook fetches the delivery itself
      return;
    }
    // Nothing usable came in, so the last delivery stays as it is and nobody is called.
    if (urls.empty()) return;
    const DeepLinkListener& listener = deep_links_.deliver(std::move(urls));
    // The page hears of it first: the shell's listener may move the page away.
    emit_deep_link_event();
    if (listener) guarded([&] { listener(*this, deep_links_.latest()); });
  }

  GtkChannel& channel() { return *channel_; }

  const config::ShellConfig& config() const { return config_; }
  const GioDeepLinks& links() const { return deep_links_; }

 private:
  // The services' page scripts, in registration order.
  std::vector<std::string> service_page_scripts() const {
    std::vector<std::string> scripts;
    for (const auto& service : services_) {
      // Scripts are looked up by service name; a service without one adds nothing to the list.
      std::string_view script = commands::service_page_script(service->name());
      if (!script.empty()) scripts.emplace_back(script);
    }
    return scripts;
  }
  // Pages listening to "halvora:deep-link" get each later delivery as a list of addresses.
  void emit_deep_link_event() {
    commands::Json addresses = commands::Json::array();
    for (const url::Url& address : deep_links_.latest()) addresses.push_back(address.href());
    guarded([&] { channel_->emitter()("halvora:deep-link", addresses); });
  }

  GtkApplication* app_;
  // Must stay declared before deep_links_, whose initializer reads the schemes from here after the
  // constructor's parameter has been moved away.
  config::ShellConfig config_;
  std::vector<std::unique_ptr<Service>> services_;
  StartupHook hook_;
  bool started_ = false;
  Menu menu_;
  MenuEventHandler menu_handler_;
  RunEventHandler on_event_;
  GioOpener opener_;
  GioDeepLinks deep_links_;
  std::optional<std::filesystem::path> cache_folder_;
  // Last: it refers to the configuration and the services above.
  std::unique_ptr<GtkChannel> channel_ =
      std::make_unique<GtkChannel>(app_, config_, opener_, deep_links_);
};

}  // namespace halvora::shell::gtk
