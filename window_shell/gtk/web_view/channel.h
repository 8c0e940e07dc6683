#pragma once
// The page command channel on GTK: the web-process extension that gives the application's
// main frame window.__hvInvoke, the calls it sends (checked and dispatched by the portable
// dispatcher), the answers, and events delivered to listeners in pages.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <halvora/config/shell_config.h>
#include <halvora/window_shell/commands.h>
#include <halvora/window_shell/window_shell.h>

#include "commands/channel.h"
#include "commands/event_router.h"
#include "web_view/view_registry.h"

namespace halvora::shell::gtk {

// The folder the web-process extension is loaded from: fixed relative to the executable
// (the build tree and the installation use the same layout), never from the environment.
std::string web_extension_directory();

// What the command families may use. Everything here outlives the command table.
struct ChannelEnvironment {
  GtkApplication* app;
  const config::ShellConfig& config;
  ExternalOpener& opener;
  DeepLinks& deep_links;
  ViewRegistry& views;
  commands::ResourceTable& resources;
  commands::EventRouter& events;
};

// Objects the commands refer to, kept as long as the channel.
using KeepAlive = std::vector<std::shared_ptr<void>>;

// The one place where the command families are put into the table (app/command_table.cc).
void build_command_table(commands::CommandTable& table, ChannelEnvironment& environment,
                         KeepAlive& keep_alive);

class GtkChannel {
 public:
  GtkChannel(GtkApplication* app, const config::ShellConfig& config, ExternalOpener& opener,
             DeepLinks& deep_links);
  GtkChannel(const GtkChannel&) = delete;
  GtkChannel& operator=(const GtkChannel&) = delete;

  // Has WebKit load the extension into every web process (and lets it through the web
  // process's sandbox). Called once, before the first web view exists.
  void setup_web_context(WebKitWebContext* context);

  // Registers `window` (whose web view is `view`) under `label` and serves calls from
  // `view`'s pages, labelled `label` (window and web view alike).
  void attach(const std::string& label, GtkWindow* window, WebKitWebView* view);

  // The windows by label: the one registry, which the App's own lookups use too.
  ViewRegistry& views() { return views_; }

  // The shell's own events (deep links, menu and tray activations) to every listener.
  commands::EmitEvent emitter() { return events_.emitter(); }

 private:
  void on_message(WebKitWebView* view, const std::string& label, WebKitUserMessage* message);
  void deliver(const commands::Delivery& delivery);

  const config::ShellConfig& config_;
  ViewRegistry views_;
  commands::ResourceTable resources_;
  commands::EventRouter events_;
  commands::CommandTable table_;
  KeepAlive keep_alive_;
  commands::Dispatcher dispatcher_;
};

}  // namespace halvora::shell::gtk
