/*
 * Turns an ordered list of locale names into dictionary names in two passes of one routine: first
 * over the caller's names, then, if that yields nothing at all, over the built-in fallbacks. Each
 * name is parsed into language and territory, skipped if its language is already served, and
 * otherwise matched against the installed set from most to least specific. Nothing is kept between
 * calls, so the result depends only on the two arguments.
 */
#include "spelling/spelling_languages.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace halvora::shell::spelling {
namespace {

// What the application's users write in when their desktop names no language we can check.
constexpr std::string_view FALLBACK_LOCALES[] = {"tr_TR", "en_US"};

struct Locale {
  std::string language;   // "tr"
  std::string territory;  // "TR", or empty
};

std::optional<Locale> parse_locale(std::string_view name) {
  // language[_territory][.codeset][@modifier]
  name = name.substr(0, name.find_first_of(".@"));
  // Tested after the cut above, so "C.UTF-8" is rejected as well as plain "C".
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  const size_t separator = name.find('_');
  Locale locale{std::string(name.substr(0, separator)), {}};
  if (separator != std::string_view::npos) locale.territory = name.substr(separator + 1);
  // A name such as "_TR" has a territory but an empty language.
  if (locale.language.empty()) return std::nullopt;
  return locale;
}

// The language part of a dictionary's name: "en" of "en_US", "en-GB" or "en".
std::string_view dictionary_language(std::string_view dictionary) {
  return dictionary.substr(0, dictionary.find_first_of("_-"));
}

std::string upper(std::string text) {
  // The lambda takes unsigned char because std::toupper is undefined for negative values other
  // than EOF.
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::optional<std::string> dictionary_for(const Locale& locale,
                                          const std::set<std::string>& dictionaries) {
  const auto installed = [&](const std::string& name) { return dictionaries.contains(name); };
  if (!locale.territory.empty()) {
    const std::string full = locale.language + "_" + locale.territory;
    if (installed(full)) return full;
  }
  if (installed(locale.language)) return locale.language;
  // For "en" this tries "en_EN"; if that is not installed, the search below decides.
  const std::string own_territory = locale.language + "_" + upper(locale.language);
  if (installed(own_territory)) return own_territory;
  // The set is ordered by name: the first of the language is the first found.
  for (const std::string& dictionary : dictionaries) {
    // Hyphenated names match only here, since the attempts above join with an underscore. '-'
    // sorts before '_', so "en" with {"en-GB", "en_US"} gives "en-GB".
    if (dictionary_language(dictionary) == locale.language) return dictionary;
  }
  return std::nullopt;
}

// A template because the caller's names are strings and the fallbacks are string views.
template <typename Names>
std::vector<std::string> choose(const Names& locale_names,
                                const std::set<std::string>& dictionaries) {
  std::vector<std::string> chosen;
  std::set<std::string, std::less<>> languages_chosen;
  for (const auto& name : locale_names) {
    const std::optional<Locale> locale = parse_locale(name);
    if (!locale || languages_chosen.contains(locale->language)) continue;
    if (std::optional<std::string> dictionary = dictionary_for(*locale, dictionaries)) {
      // Marked only once a dictionary is found, so "tr_TR.UTF-8", "tr_TR", "tr" add one entry.
      languages_chosen.insert(locale->language);
      chosen.push_back(std::move(*dictionary));
    }
  }
  return chosen;
}

}  // namespace

std::vector<std::string> choose_spelling_languages(std::span<const std::string> locale_names,
                                                   const std::set<std::string>& dictionaries) {
  std::vector<std::string> chosen = choose(locale_names, dictionaries);
  if (chosen.empty()) chosen = choose(FALLBACK_LOCALES, dictionaries);
  return chosen;
}

}  // namespace halvora::shell::spelling
