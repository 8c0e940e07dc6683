#include <halvora/desktop/startup.h>

#include <memory>
#include <string>

#include <halvora/base/diagnostics.h>
#include <halvora/config/shell_config.h>
#include <halvora/desktop/constants.h>
#include <halvora/desktop/deep_links.h>
#include <halvora/desktop/downloads.h>
#include <halvora/desktop/menu.h>
#include <halvora/desktop/navigation.h>
#include <halvora/desktop/page_bridge.h>

namespace halvora::desktop {

shell::Result<> startup_hook(shell::App& app) {
  // 1. The download records, owned by the download handler from here on, with the
  // private folder for temporary files beneath the cache folder (emptied of what an
  // earlier run left).
  FileOperations& files = system_file_operations();
  auto downloads = std::make_shared<Downloads>(Downloads::Setup{
      prepare_private_download_folder(files, app.private_cache_folder()), &files, {}, {}});

  // 2. The start address.
  const std::string start = std::string(APP_ORIGIN) + std::string(PROJECTS_PATH);
  auto start_url = url::parse(start);
  if (!start_url) fatal("APP_ORIGIN gecerli bir URL: " + std::string(start_url.error()));

  // 3. The main window, its web view, the page bridge and the four handlers.
  shell::WindowSpec spec(*start_url);
  spec.label = MAIN_WINDOW_LABEL;
  spec.title = config::PRODUCT_NAME;
  spec.inner_size = {1280, 820};
  spec.min_inner_size = shell::Size{1024, 700};
  spec.file_drop_enabled = false;
  spec.initialization_scripts = {std::string(page_bridge_script())};
  spec.on_navigation = [&app](const url::Url& target) { return decide_navigation(app, target); };
  spec.on_new_window = [&app](const url::Url& target, const shell::WindowFeatures& features) {
    return handle_new_window(app, target, features);
  };
  spec.on_download = [&app, downloads](shell::WebView&, const shell::DownloadEvent& event) {
    handle_download_event(app, downloads, event);
  };
  spec.on_title_change = [&app](const std::shared_ptr<shell::WebView>& view,
                                std::string_view title) {
    handle_title_change(app.opener(), view, title);
  };
  HALVORA_TRY_DO(app.create_window(std::move(spec)));

  // 4. The application menu, for the whole application; the default menu is discarded.
  HALVORA_TRY(menu, build_app_menu(app));
  HALVORA_TRY_DO(app.set_menu(std::move(menu)));

  // 5. The menu-command handler.
  register_menu_events(app);

  // 6. Deep links from now on, 7. then those that started the process (routed once:
  // a delivery made before the listener existed is only reachable here).
  register_deep_links(app);
  if (auto current = app.deep_links().get_current(); current && *current) {
    navigate_deep_links(app, **current);
  }

  // 8. The hook keeps no reference to the window.
  return {};
}

}  // namespace halvora::desktop
