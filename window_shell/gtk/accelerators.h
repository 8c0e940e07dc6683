#pragma once
// Accelerators are written in the shell's portable syntax ("CmdOrCtrl+Shift+Z":
// modifier names and a key joined by "+"); this turns them into GTK's syntax.

#include <optional>
#include <string>
#include <string_view>

namespace halvora::shell::gtk {

// "CmdOrCtrl" is the Control key here. Returns nullopt for a text it cannot read, and for
// one whose modifiers name Control twice over ("Ctrl+CmdOrCtrl+F": Control+Command+F
// where Command exists, but only Control+F here); the item then has no such shortcut.
std::optional<std::string> to_gtk_accelerator(std::string_view portable);

}  // namespace halvora::shell::gtk
