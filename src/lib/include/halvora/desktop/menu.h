#pragma once
// The application menu and its commands.

#include <string_view>

#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

inline constexpr std::string_view UNDO_KEY_SCRIPT =
    "document.dispatchEvent(new KeyboardEvent('keydown',{key:'z',metaKey:true,shiftKey:false}))";
inline constexpr std::string_view REDO_KEY_SCRIPT =
    "document.dispatchEvent(new KeyboardEvent('keydown',{key:'z',metaKey:true,shiftKey:true}))";

shell::Result<shell::Menu> build_app_menu(shell::App& app);
void register_menu_events(shell::App& app);
void handle_menu_event(shell::App& app, std::string_view id);

}  // namespace halvora::desktop
