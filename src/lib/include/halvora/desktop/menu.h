#pragma once
// The application menu and its commands.

#include <span>
#include <string_view>

#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

inline constexpr std::string_view UNDO_KEY_SCRIPT =
    "document.dispatchEvent(new KeyboardEvent('keydown',{key:'z',metaKey:true,shiftKey:false}))";
inline constexpr std::string_view REDO_KEY_SCRIPT =
    "document.dispatchEvent(new KeyboardEvent('keydown',{key:'z',metaKey:true,shiftKey:true}))";

// Standard items the GTK desktop has no counterpart for; they are left out of its menu.
inline constexpr shell::StandardItem DESKTOP_LEFT_OUT_ITEMS[] = {
    shell::StandardItem::services, shell::StandardItem::hide_others, shell::StandardItem::show_all};

// The menu description: the application submenu, "File", "Edit", "View" and "Help",
// without the standard items in `left_out`. A separator never leads, ends or doubles up
// in a submenu once those items are gone.
shell::Menu app_menu(std::span<const shell::StandardItem> left_out);

// The menu of this platform: app_menu without DESKTOP_LEFT_OUT_ITEMS.
shell::Result<shell::Menu> build_app_menu(shell::App& app);

// Attaches handle_menu_event to the application's menu events.
void register_menu_events(shell::App& app);

// Runs the command `id` on the main window. Unknown identifiers, a missing main window
// and failing operations do nothing and report nothing.
void handle_menu_event(shell::App& app, std::string_view id);

}  // namespace halvora::desktop
