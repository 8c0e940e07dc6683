// The spelling languages chosen from the user's locale languages and the dictionaries
// installed.
#include "spelling/spelling_languages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace halvora::shell::spelling {
namespace {

// For each locale name the exact dictionary comes first, then the language's own territory (de
// gives de_DE, although de_CH sorts before it), then the first of the language by name (en_CA
// gives en_GB). A dictionary may also bear the bare language name, such as eo.
TEST(SpellingLanguages, FromTheLocaleLanguagesThatHaveADictionaryElseTurkishAndEnglish) {
  struct Row {
    std::string name;
    std::vector<std::string> locale_names;  // as g_get_language_names gives them
    // A std::set is sorted, which makes "first by name" independent of the order in which
    // dictionaries were found.
    std::set<std::string> dictionaries;
    // The order counts: it follows the locale names, and in the fallback Turkish comes before
    // English.
    std::vector<std::string> chosen;
  };
  const std::set<std::string> tr_en = {"en_US", "tr_TR"};
  // A language is taken once: with en_GB chosen, en_US adds nothing. The fallback applies only
  // when no locale language has a dictionary, and it searches by language too, so en_GB can stand
  // in for English. If neither is installed the result is empty.
  const Row rows[] = {
      {"turkish_desktop", {"tr_TR.UTF-8", "tr_TR", "tr.UTF-8", "tr", "C"}, tr_en, {"tr_TR"}},
      {"english_desktop", {"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, tr_en, {"en_US"}},
      {"language_list_in_its_order",
       {"en_US", "en", "tr_TR", "tr", "C"},
       tr_en,
       {"en_US", "tr_TR"}},
      {"modifier_dropped", {"tr_TR.UTF-8@euro", "C"}, tr_en, {"tr_TR"}},
      {"language_alone_finds_its_own_territory", {"tr", "C"}, tr_en, {"tr_TR"}},
      {"another_territory_of_the_language",
       {"de_AT.UTF-8", "de_AT", "de", "C"},
       {"de_CH", "de_DE", "en_US"},
       {"de_DE"}},
      {"first_of_the_language_by_name",
       {"en_CA", "en", "C"},
       {"en_GB", "en_US", "tr_TR"},
       {"en_GB"}},
      {"dictionary_named_after_the_language", {"eo", "C"}, {"eo", "en_US"}, {"eo"}},
      {"one_dictionary_per_language",
       {"en_GB", "en_US", "en", "C"},
       {"en_AU", "en_GB", "en_US"},
       {"en_GB"}},
      {"locale_language_without_dictionary_skipped",
       {"fr_FR.UTF-8", "fr_FR", "fr", "de", "C"},
       {"de_DE", "tr_TR"},
       {"de_DE"}},
      {"c_locale_falls_back_to_turkish_and_english", {"C.UTF-8", "C"}, tr_en, {"tr_TR", "en_US"}},
      {"posix_falls_back", {"POSIX"}, tr_en, {"tr_TR", "en_US"}},
      {"no_locale_names_falls_back", {}, tr_en, {"tr_TR", "en_US"}},
      {"no_locale_dictionary_falls_back",
       {"fr_FR.UTF-8", "fr_FR", "fr", "C"},
       {"en_GB", "tr_TR"},
       {"tr_TR", "en_GB"}},
      {"fallback_only_what_is_installed", {"C"}, {"en_US", "sv_SE"}, {"en_US"}},
      {"nothing_installed", {"tr_TR.UTF-8", "tr_TR", "tr", "C"}, {}, {}},
      {"neither_locale_nor_fallback_installed", {"C"}, {"fr_FR", "sv_SE"}, {}},
      {"malformed_names_ignored", {"", ".UTF-8", "@euro", "_TR", "C"}, tr_en, {"tr_TR", "en_US"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Compared as a whole list, so a surplus or misplaced language fails as well as a missing one.
    EXPECT_EQ(choose_spelling_languages(row.locale_names, row.dictionaries), row.chosen);
  }
}

}  // namespace
}  // namespace halvora::shell::spelling
