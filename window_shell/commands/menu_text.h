#pragma once
// How menu items' texts are written, read the same way by every menu a backend shows
// (menu bars, popups, tray menus): accelerators in the shell's portable syntax and
// mnemonic marks.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::shell::commands {

enum class Modifier { control, shift, alt, super };

struct Accelerator {
  std::vector<Modifier> modifiers;  // each at most once, in the order first written
  std::string key;  // the key's keysym name: "q", "7", "F5", "Return", "plus", "Page_Up"...
  bool operator==(const Accelerator&) const = default;
};

// Reads the portable syntax: modifier names and a key joined by "+", in any case
// ("CmdOrCtrl+Shift+Z", "Alt+F4", "Ctrl++" for the plus key). "CmdOrCtrl" is the Control
// key here. Returns nullopt for a text it cannot read (an unknown modifier or key, an
// empty part), and for one whose modifiers name Control twice over ("Ctrl+CmdOrCtrl+F":
// Control+Command+F where Command exists, but only Control+F here, which would take the
// page's find key): such an item has no shortcut.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// The modifier's name as GTK and dbusmenu write it: "Control", "Shift", "Alt", "Super".
std::string_view modifier_name(Modifier modifier);

// A menu text with every `_` doubled, for toolkits that read `_` as a mnemonic mark.
std::string escape_mnemonics(std::string_view text);

// `text` with ASCII letters in lower case.
std::string ascii_lower(std::string_view text);

}  // namespace halvora::shell::commands
