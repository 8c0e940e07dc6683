#pragma once
// Which languages the web view checks spelling in, decided once at start from the user's
// locale languages and the dictionaries installed. Toolkit-free, so that the choice can be
// tested on its own; the backend asks the system and carries it out (its web_view/spelling.*).

#include <set>
#include <span>
#include <string>
#include <vector>

namespace halvora::shell::spelling {

// `locale_names` are the user's languages in order of preference, as GLib reads them from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG (g_get_language_names: "tr_TR.UTF-8", "tr_TR",
// "tr", …, "C"); `dictionaries` are the names of the installed dictionaries ("tr_TR",
// "en_US", as the spelling library lists them).
//
// Each locale name leads to the dictionary of its language and territory (encoding and
// modifier dropped), else to one of its language: a dictionary named after the language
// alone, else the language's own territory ("tr" → "tr_TR", "de" → "de_DE"), else the first
// of its language by name. "C" and "POSIX" name no language. At most one dictionary per
// language is chosen — the first the list leads to —, in the order of the list.
//
// When no locale name leads to a dictionary, Turkish and English are checked where
// installed; when neither is, the result is empty: no spell checking.
std::vector<std::string> choose_spelling_languages(std::span<const std::string> locale_names,
                                                   const std::set<std::string>& dictionaries);

}  // namespace halvora::shell::spelling
