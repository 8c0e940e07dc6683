// The application menu: its description and its commands on the main window.
#include <halvora/desktop/menu.h>

#include <algorithm>
#include <string>
#include <vector>

#include <halvora/config/shell_config.h>
#include <halvora/desktop/constants.h>
#include <halvora/desktop/navigation.h>

namespace halvora::desktop {
namespace {

using shell::MenuItem;
using shell::StandardItem;

// Every command acts on the main window; its errors are dropped without a message.
using Command = void (*)(shell::App& app, shell::Window& window);

// The command tables' page actions end here: the script runs in the main window's page, and a
// failure to start it is discarded, so the menu item then simply has no effect.
void evaluate(shell::Window& window, std::string_view script) {
  (void)window.web_view()->evaluate_script(script);
}

// Reads the window's present state on each call instead of remembering the last command, so the
// toggle stays right when full screen was entered or left by other means.
void toggle_fullscreen(shell::Window& window) {
  const shell::Result<bool> fullscreen = window.is_fullscreen();
  // The first test asks whether the state could be read, the dereference gives the state itself: a
  // window at true is set to false, and a failed read changes nothing.
  if (fullscreen) (void)window.set_fullscreen(!*fullscreen);
}

struct MenuCommand {
  std::string_view id;
  Command run;
};

// Each id must equal the one given to a custom item in app_menu(); an item without a row here
// would show but do nothing. The lambdas capture nothing, which lets them convert to the plain
// function pointer Command.
constexpr MenuCommand COMMANDS[] = {
    {"edit_undo", [](shell::App&, shell::Window& w) { evaluate(w, UNDO_KEY_SCRIPT); }},
    {"edit_redo", [](shell::App&, shell::Window& w) { evaluate(w, REDO_KEY_SCRIPT); }},
    {"file_print", [](shell::App&, shell::Window& w) { evaluate(w, "window.print()"); }},
    {"view_reload", [](shell::App&, shell::Window& w) { (void)w.web_view()->reload(); }},
    {"help_website",
     [](shell::App& app, shell::Window&) { (void)app.opener().open_url(APP_ORIGIN); }},
    {"view_fullscreen", [](shell::App&, shell::Window& w) { toggle_fullscreen(w); }},
    {"file_new_project", [](shell::App&, shell::Window& w) { (void)navigate(w, PROJECTS_PATH); }},
    {"file_load_script", [](shell::App&, shell::Window& w) { (void)navigate(w, "/"); }},
};

MenuItem standard(StandardItem which) { return MenuItem::standard_item(which); }

}  // namespace

// Standard items carry no id and need no row in COMMANDS. Undo and redo are custom items instead,
// so that they reach the page as key scripts.
shell::Menu app_menu() {
  const MenuItem separator = MenuItem::separator();
  return shell::Menu{{
      {std::string(config::PRODUCT_NAME),
       {standard(StandardItem::about), separator, standard(StandardItem::services), separator,
        standard(StandardItem::hide), standard(StandardItem::hide_others),
        standard(StandardItem::show_all), separator, standard(StandardItem::quit)}},
      {"File",
       {MenuItem::custom("file_new_project", "New Project"),
        MenuItem::custom("file_load_script", "Open Script\u2026"), separator,
        MenuItem::custom("file_print", "Print\u2026", "CmdOrCtrl+P"), separator,
        standard(StandardItem::close_window)}},
      {"Edit",
       {MenuItem::custom("edit_undo", "Undo", "CmdOrCtrl+Z"),
        MenuItem::custom("edit_redo", "Redo", "CmdOrCtrl+Shift+Z"), separator,
        standard(StandardItem::cut), standard(StandardItem::copy), standard(StandardItem::paste),
        standard(StandardItem::select_all)}},
      {"View",
       {MenuItem::custom("view_reload", "Reload", "CmdOrCtrl+R"), separator,
        // Control+Command+F on macOS; where those two are one key (Control+F would take
        // the page's find key), F11, the usual full-screen key there.
        MenuItem::custom("view_fullscreen", "Enter Full Screen", "Ctrl+CmdOrCtrl+F", {"F11"})}},
      {"Help", {MenuItem::custom("help_website", std::string(config::SITE_DOMAIN))}},
  }};
}

// Cannot fail itself; the Result lets startup_hook pass it through the same error check as its
// other steps.
shell::Result<shell::Menu> build_app_menu(shell::App& /*app*/) { return app_menu(); }

void register_menu_events(shell::App& app) { app.on_menu_event(handle_menu_event); }

void handle_menu_event(shell::App& app, std::string_view id) {
  const std::shared_ptr<shell::Window> window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) return;  // dropped, whatever the command
  // For "file_print" this finds the row whose command evaluates window.print() in the page. An id
  // without a row gives the end of the table and is ignored. The local share keeps the window
  // alive while the command runs.
  const auto* command = std::ranges::find(COMMANDS, id, &MenuCommand::id);
  if (command != std::end(COMMANDS)) command->run(app, *window);
}

}  // namespace halvora::desktop
