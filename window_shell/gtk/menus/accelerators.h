#pragma once
// Accelerators are written in the shell's portable syntax ("CmdOrCtrl+Shift+Z", read by
// commands::parse_accelerator); this writes them in GTK's syntax.

#include <optional>
#include <string>
#include <string_view>

namespace halvora::shell::gtk {

// "<Control><Shift>z", or nullopt when the portable text cannot be read (see
// commands::parse_accelerator) or GTK cannot bind it: the item then has no shortcut.
std::optional<std::string> to_gtk_accelerator(std::string_view portable);

}  // namespace halvora::shell::gtk
