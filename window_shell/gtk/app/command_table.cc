// The one place where the command families of the page command channel are put into the
// table, each with the GTK objects it works through.

#include <memory>
#include <string>

#include "app/user_directories.h"
#include "commands/app_commands.h"
#include "commands/event_commands.h"
#include "commands/image_commands.h"
#include "commands/menu_commands.h"
#include "commands/path_commands.h"
#include "commands/service_commands.h"
#include "commands/tray_commands.h"
#include "commands/window_commands.h"
#include "menus/page_menus.h"
#include "toolkit/signals.h"
#include "tray/status_notifier_item.h"
#include "web_view/channel.h"
#include "window/image_decoding.h"
#include "window/window_queries.h"

namespace halvora::shell::gtk {
namespace {

template <class T, class... Args>
T& keep(KeepAlive& keep_alive, Args&&... args) {
  auto object = std::make_shared<T>(std::forward<Args>(args)...);
  keep_alive.push_back(object);
  return *object;
}

}  // namespace

void build_command_table(commands::CommandTable& table, ChannelEnvironment& env,
                         KeepAlive& keep_alive) {
  const config::ShellConfig& config = env.config;
  commands::add_app_commands(
      table, commands::build_app_info({config.product_name, config.version, config.identifier}),
      env.events);
  commands::add_event_commands(table, env.events);
  commands::add_path_commands(table, keep<XdgDirectories>(keep_alive), config.identifier);
  commands::add_resources_commands(table, env.resources);
  commands::add_window_commands(table, keep<GtkWindowQueries>(keep_alive, env.views));
  commands::add_webview_commands(table, keep<GtkWebViewQueries>(keep_alive, env.views));
  commands::add_deep_link_commands(table,
                                   [&links = env.deep_links] { return links.get_current(); });
  auto open = [&opener = env.opener](std::string_view address) { return opener.open_url(address); };
  commands::add_opener_commands(table, open);
  commands::add_shell_commands(table, open, config.shell_open_matcher);

  commands::add_image_commands(table, env.resources, keep<PixbufImageBackend>(keep_alive),
                               env.events.emitter());
  // A borrowed window: the registry's strong reference is dropped at once, the window
  // itself stays while the application holds it.
  auto window_of = [&views = env.views](std::string_view label) -> GtkWindow* {
    return views.window(label).get();
  };
  // Menus change through the menu commands and show in menu bars, popups and tray menus.
  auto& menu_changes = keep<commands::MenuChanges>(keep_alive);
  auto& menus =
      keep<GtkMenuBackend>(keep_alive, env.app, ProductFacts{config.product_name, config.version},
                           menu_changes, window_of);
  commands::add_menu_commands(table, env.resources, menu_changes, menus, env.events.emitter(),
                              config.product_name);
  auto& tray = keep<GioTrayBackend>(keep_alive, std::string(),
                                    [&menus](StandardItem item) { menus.run_predefined(item); });
  commands::add_tray_commands(table, env.resources, menu_changes, tray, env.events.emitter());
  // The tray host hears of the items' going before the process ends.
  connect<void(GApplication*)>(env.app, "shutdown", [&tray](GApplication*) { tray.flush(); });
}

}  // namespace halvora::shell::gtk
