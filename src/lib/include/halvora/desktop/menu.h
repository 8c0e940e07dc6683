#pragma once
// The application menu and its commands.

#include <string_view>

#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

inline constexpr std::string_view UNDO_KEY_SCRIPT =
    "document.dispatchEvent(new KeyboardEvent('keydown',{key:'z',metaKey:true,shiftKey:false}))";
inline constexpr std::string_view REDO_KEY_SCRIPT =
    "document.dispatchEvent(new KeyboardEvent('keydown',{key:'z',metaKey:true,shiftKey:true}))";

// The menu description: the application submenu, "File", "Edit", "View" and "Help", with
// every standard item; the backend leaves out those its platform has no counterpart for.
shell::Menu app_menu();

// The menu to install: app_menu().
shell::Result<shell::Menu> build_app_menu(shell::App& app);

// Attaches handle_menu_event to the application's menu events.
void register_menu_events(shell::App& app);

// Runs the command `id` on the main window. Unknown identifiers, a missing main window
// and failing operations do nothing and report nothing.
void handle_menu_event(shell::App& app, std::string_view id);

}  // namespace halvora::desktop
