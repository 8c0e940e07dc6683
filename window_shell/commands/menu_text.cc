/*
 * Turns a written shortcut into modifiers and a key name, and prepares menu text for toolkits.
 * parse_accelerator has parts_of split the text, reads every part but the last through modifier
 * and the last through key, and gives up with nullopt at the first part neither can read. Names
 * are compared in lower case, so both lookups rest on ascii_lower. Nothing is kept between calls.
 */
#include "commands/menu_text.h"

#include <algorithm>
#include <cctype>

namespace halvora::shell::commands {
namespace {

// Expects a name already in lower case. Different spellings fall together here: "ctrl" and
// "cmdorctrl" both give control, so a caller that must tell them apart has to look at the name as
// well.
std::optional<Modifier> modifier(std::string_view name) {
  if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control") {
    return Modifier::control;
  }
  if (name == "shift") return Modifier::shift;
  if (name == "alt" || name == "option") return Modifier::alt;
  if (name == "super" || name == "cmd" || name == "command" || name == "meta") {
    return Modifier::super;
  }
  return std::nullopt;
}

bool is_command_or_control(std::string_view name) {
  return name == "cmdorctrl" || name == "commandorcontrol";
}

std::optional<std::string> key(std::string_view name) {
  const std::string low = ascii_lower(name);
  if (low.size() == 1 && std::isalnum(static_cast<unsigned char>(low[0]))) return low;
  // A lone "f" was taken as a letter above, so this needs at least one digit: "f5" gives "F5".
  if (low.size() >= 2 && low[0] == 'f' &&
      std::all_of(low.begin() + 1, low.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return "F" + low.substr(1);
  }
  static const std::pair<const char*, const char*> named[] = {
      {"plus", "plus"},      {"+", "plus"},
      {"space", "space"},    {"tab", "Tab"},
      {"enter", "Return"},   {"return", "Return"},
      {"escape", "Escape"},  {"esc", "Escape"},
      {"delete", "Delete"},  {"backspace", "BackSpace"},
      {"up", "Up"},          {"down", "Down"},
      {"left", "Left"},      {"right", "Right"},
      {"home", "Home"},      {"end", "End"},
      {"pageup", "Page_Up"}, {"pagedown", "Page_Down"},
      {",", "comma"},        {".", "period"},
      {"-", "minus"},        {"=", "equal"},
      {"/", "slash"},
  };
  for (const auto& [from, to] : named) {
    if (low == from) return std::string(to);
  }
  return std::nullopt;
}

// The "+"-separated parts; a text ending in "++" has the plus key as its last part.
std::vector<std::string_view> parts_of(std::string_view text) {
  std::vector<std::string_view> parts;
  // Both closing pluses come off before the split, one being the separator and the other the key:
  // "Ctrl++" leaves "Ctrl", and "+" is appended after the loop.
  const bool plus_key = text.size() >= 2 && text.ends_with("++");
  if (plus_key) text.remove_suffix(2);
  std::size_t start = 0;
  // For "++" alone the text is now empty, but the loop still runs once and yields an empty part,
  // which parse_accelerator then rejects as a modifier.
  while (!text.empty() || plus_key) {
    const std::size_t plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (plus_key) parts.push_back("+");
  return parts;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  const std::vector<std::string_view> parts = parts_of(text);
  if (parts.empty()) return std::nullopt;
  Accelerator accelerator;
  bool control = false, command_or_control = false;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = ascii_lower(parts[i]);
    auto mod = modifier(name);
    if (!mod) return std::nullopt;
    if (*mod == Modifier::control)
      (is_command_or_control(name) ? command_or_control : control) = true;
    // A repeated modifier is dropped, not refused: "Ctrl+Control+S" holds control once.
    if (std::ranges::find(accelerator.modifiers, *mod) == accelerator.modifiers.end()) {
      accelerator.modifiers.push_back(*mod);
    }
  }
  // Control and "Command or Control" are two keys where Command exists and one here.
  if (control && command_or_control) return std::nullopt;
  auto name = key(parts.back());
  if (!name) return std::nullopt;
  accelerator.key = std::move(*name);
  return accelerator;
}

std::string_view modifier_name(Modifier modifier) {
  switch (modifier) {
    case Modifier::control:
      return "Control";
    case Modifier::shift:
      return "Shift";
    case Modifier::alt:
      return "Alt";
    case Modifier::super:
      return "Super";
  }
  return "";
}

std::string escape_mnemonics(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace halvora::shell::commands
