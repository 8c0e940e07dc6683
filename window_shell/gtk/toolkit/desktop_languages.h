#pragma once
// The user's languages as the desktop gives them, for every choice made in the user's
// language (the error page's, the spelling dictionaries').

#include <string>
#include <vector>

namespace halvora::shell::gtk {

// The locale names GLib reads from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, most preferred
// first ("tr_TR.UTF-8", "tr_TR", "tr", …, "C" at the end).
std::vector<std::string> desktop_language_names();

}  // namespace halvora::shell::gtk
