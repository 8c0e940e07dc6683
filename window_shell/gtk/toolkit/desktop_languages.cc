/*
 * Copies GLib's null-terminated list of locale names into strings the caller owns, keeping GLib's
 * order.
 */
#include "toolkit/desktop_languages.h"

#include <glib.h>

namespace halvora::shell::gtk {

std::vector<std::string> desktop_language_names() {
  std::vector<std::string> names;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  return names;
}

}  // namespace halvora::shell::gtk
