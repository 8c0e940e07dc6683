#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include <halvora/window_shell/window_shell.h>

namespace halvora::shell::gtk {

// Builds the menu bar from the shell's description, registers one application action
// per item and its accelerators, and installs it. Custom items report their identifier
// through `on_custom`. Standard items without meaning on this desktop (Services, Hide
// Others, Show All) are left out; separators become section breaks between what remains.
Result<> install_menu(GtkApplication* app, const Menu& menu, const config::ShellConfig& config,
                      std::function<void(const std::string& id)> on_custom);

}  // namespace halvora::shell::gtk
