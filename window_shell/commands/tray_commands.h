#pragma once
// The tray commands ("plugin:tray|..."): items in the desktop's tray, kept as resources.
//
//   new {id?, icon?: image rid, menu?: menu rid, tooltip?, title?, menu_on_left_click?,
//        icon_as_template?, temp_dir_path?}              -> {rid, id}
//       (an error, and nothing changed, when the desktop has no tray)
//   get_by_id {id}                                       -> {rid, id} or null
//   remove_by_id {id}                                    -> null
//   set_icon {rid, icon: image rid|null}
//   set_icon_as_template {rid, as_template}
//   set_icon_with_as_template {rid, icon: image rid|null, as_template}
//   set_menu {rid, menu: menu rid|null}
//   set_show_menu_on_left_click {rid, on_left}
//   set_temp_dir_path {rid, path|null}
//   set_title {rid, title|null} / set_tooltip {rid, tooltip|null}
//   set_visible {rid, visible}                           (each setter answers null)
//
// A click on the item is announced as "halvora:tray" {id, rid, button, position: {x, y}};
// a chosen item of its menu as "halvora:menu", like a page menu's.

#include <halvora/window_shell/commands.h>

#include "tray_model.h"

namespace halvora::shell::commands {

inline constexpr std::string_view TRAY_EVENT = "halvora:tray";

// `changes`: the menu changes shared with the menu commands, so that tray menus follow them.
void add_tray_commands(CommandTable& table, ResourceTable& resources, MenuChanges& changes,
                       TrayBackend& backend, EmitEvent emit);

}  // namespace halvora::shell::commands
