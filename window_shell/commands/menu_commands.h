#pragma once
// The menu commands ("plugin:menu|..."), over a tree of menus and items kept as
// resources (menu_model.h). Arguments name the node by "rid".
//
//   new {kind, options?}            -> {rid, id}      kinds: Menu Submenu MenuItem Check Icon
//                                                      Predefined; options as MenuStore::create
//   create_default                  -> {rid, id}
//   append / prepend {rid, items}   -> null            items: [item rid | item options]
//   insert {rid, items, position}   -> null
//   remove {rid, item}              -> null
//   remove_at {rid, position}       -> the item taken out (described) or null
//   items {rid}                     -> [described items]
//   get {rid, id}                   -> the described item whose id is `id` (at any level) or null
//   text / is_enabled / is_checked {rid}
//   set_text {rid, text} / set_enabled {rid, enabled} / set_checked {rid, checked}
//   set_accelerator {rid, accelerator|null} / set_icon {rid, icon: image rid|null}
//   popup {rid, at?: {x, y}, window?}  (page point in CSS pixels; the caller's window)
//   set_as_app_menu {rid} / set_as_window_menu {rid, window?}
//                                   -> the menu shown before, if a page set it ({rid, id}), or null
//   set_as_help_menu_for_nsapp / set_as_windows_menu_for_nsapp {rid} -> null (macOS only)
//
// A chosen item is announced to pages as the event "halvora:menu" {id, rid[, checked]}.

#include <string>

#include <halvora/window_shell/commands.h>

#include "menu_backend.h"

namespace halvora::shell::commands {

// `changes` is shared with whoever else makes or shows menus (tray commands, `backend`);
// `product` names the application in the default menu's About item.
void add_menu_commands(CommandTable& table, ResourceTable& resources, MenuChanges& changes,
                       MenuBackend& backend, EmitEvent emit, std::string product = "Halvora");

}  // namespace halvora::shell::commands
