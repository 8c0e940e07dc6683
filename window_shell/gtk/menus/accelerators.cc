/*
 * Rebuilds a parsed shortcut as GTK text, each modifier in angle brackets before the key, and has
 * GTK's own parser confirm the result.
 */
#include "menus/accelerators.h"

#include <gtk/gtk.h>

#include "commands/menu_text.h"

namespace halvora::shell::gtk {

std::optional<std::string> to_gtk_accelerator(std::string_view portable) {
  auto accelerator = commands::parse_accelerator(portable);
  if (!accelerator) return std::nullopt;
  std::string out;
  for (commands::Modifier modifier : accelerator->modifiers) {
    out += "<" + std::string(commands::modifier_name(modifier)) + ">";
  }
  out += accelerator->key;
  guint keyval = 0;
  GdkModifierType mods{};
  // A zero key value is refused too, so returned text names a key.
  if (!gtk_accelerator_parse(out.c_str(), &keyval, &mods) || keyval == 0) return std::nullopt;
  return out;
}

}  // namespace halvora::shell::gtk
