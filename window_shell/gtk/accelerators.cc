/*
 * Translates portable shortcut texts into GTK's notation, for example "CmdOrCtrl+Shift+S" into
 * "<Control><Shift>s". The text is split at the plus signs; the last part is the key and those
 * before it are modifiers. Any part that is not understood makes the whole result nullopt, and
 * GTK's own parser has the last word.
 */
#include "accelerators.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace halvora::shell::gtk {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Expects a name already in lower case. Several spellings share one result, which is what the
// duplicate check in to_gtk_accelerator relies on.
std::optional<std::string> modifier(const std::string& name) {
  if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control") {
    return "<Control>";
  }
  if (name == "shift") return "<Shift>";
  if (name == "alt" || name == "option") return "<Alt>";
  if (name == "super" || name == "cmd" || name == "command" || name == "meta") return "<Super>";
  return std::nullopt;
}

std::optional<std::string> key(std::string_view name) {
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return lower(name);
  const std::string low = lower(name);
  // Accepts "f" followed by digits, so "f5" gives "F5". The number is not limited here; GTK's
  // parser decides later whether such a key exists.
  if (low.size() >= 2 && low[0] == 'f' &&
      std::all_of(low.begin() + 1, low.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return "F" + low.substr(1);
  }
  // The plus key has to be written as a word, because the character itself separates the parts.
  static const std::pair<const char*, const char*> named[] = {
      {"plus", "plus"},
      {"space", "space"},
      {"tab", "Tab"},
      {"enter", "Return"},
      {"return", "Return"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"delete", "Delete"},
      {"backspace", "BackSpace"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {",", "comma"},
      {".", "period"},
      {"-", "minus"},
      {"=", "equal"},
      {"/", "slash"},
  };
  for (const auto& [from, to] : named) {
    if (low == from) return std::string(to);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> to_gtk_accelerator(std::string_view portable) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The bound includes the end of the text, so "Ctrl+" yields "Ctrl" and an empty last part, which
  // is refused below. Empty text likewise yields one empty part.
  while (start <= portable.size()) {
    const std::size_t plus = portable.find('+', start);
    const std::size_t end = plus == std::string_view::npos ? portable.size() : plus;
    parts.push_back(portable.substr(start, end - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (parts.empty() || parts.back().empty()) return std::nullopt;

  std::vector<std::string> modifiers;
  bool control = false, command_or_control = false;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = lower(parts[i]);
    auto mod = modifier(name);
    if (!mod) return std::nullopt;
    (name == "cmdorctrl" || name == "commandorcontrol" ? command_or_control : control) |=
        *mod == "<Control>";
    // "Ctrl+Control+A" therefore gives a single "<Control>".
    if (std::find(modifiers.begin(), modifiers.end(), *mod) == modifiers.end()) {
      modifiers.push_back(*mod);
    }
  }
  // Control and "Command or Control" are two keys where Command exists and one here: the
  // shortcut would be another one than the text means (Control+F for Control+Command+F,
  // which takes the page's find key), so it is not bound.
  if (control && command_or_control) return std::nullopt;
  auto name = key(parts.back());
  if (!name) return std::nullopt;

  std::string out;
  for (const std::string& mod : modifiers) out += mod;
  out += *name;
  guint keyval = 0;
  GdkModifierType mods{};
  // Catches names that passed key() by their form alone but that GTK does not know.
  if (!gtk_accelerator_parse(out.c_str(), &keyval, &mods) || keyval == 0) return std::nullopt;
  return out;
}

}  // namespace halvora::shell::gtk
