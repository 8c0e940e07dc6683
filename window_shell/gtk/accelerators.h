#pragma once
// Accelerators are written in the shell's portable syntax ("CmdOrCtrl+Shift+Z":
// modifier names and a key joined by "+"); this turns them into GTK's syntax.

#include <optional>
#include <string>
#include <string_view>

namespace halvora::shell::gtk {

// "CmdOrCtrl" is the Control key here, so "Ctrl+CmdOrCtrl+F" is Control+F. Returns
// nullopt for a text it cannot read (the item then has no shortcut).
std::optional<std::string> to_gtk_accelerator(std::string_view portable);

}  // namespace halvora::shell::gtk
