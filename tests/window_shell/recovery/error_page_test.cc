// The shell's error page: the reasons' words and how the load comes back, the language,
// the page's HTML with hostile addresses and error texts.
#include "recovery/error_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/base/markup.h>

namespace halvora::shell::error_page {
namespace {

// After crashes that come again and again the backend stops reloading and shows the
// crashing page itself: the page offers the user's button to the address that crashed, and
// the retry rules never load it again by themselves.
TEST(ErrorPage, ACrashingPageIsTriedAgainOnlyByTheUser) {
  // The query holds an `&`, so the address in the page differs from this text: escaping makes it
  // `?sahne=3&amp;satir=2`, and a search for the raw address would not find the link.
  const std::string address = "https://app.halvora.com/projeler/7?sahne=3&satir=2";
  for (Language language : {Language::turkish, Language::english}) {
    // The address goes in twice, before and after the engine's error text, so this case does not
    // tell which of the two becomes the button's link.
    const std::string page =
        error_page_html({Reason::crashing, language, address, "web process crashed", address});
    // The closing quote is part of what is searched for, so an address that is cut short or has
    // something added fails too.
    EXPECT_NE(page.find(R"(id="retry" href=")" + escape_markup(address) + "\""), std::string::npos);
    EXPECT_NE(page.find(std::string(page_text(Reason::crashing, language).button)),
              std::string::npos);
  }
  // The page and the retry rule are separate functions, so both are asked: the button is there for
  // the user while the rule allows no retry by itself.
  EXPECT_EQ(retry_rule(Reason::crashing), Retry::never);
}

TEST(ErrorPage, EveryReasonHasItsOwnWordsInBothLanguages) {
  // The list is written out by hand: a reason added to the enum is covered here only once it is
  // added to this list as well.
  const Reason reasons[] = {Reason::offline, Reason::unreachable, Reason::insecure,
                            Reason::crashing, Reason::too_much_memory};
  for (Language language : {Language::turkish, Language::english}) {
    // These views are kept after the PageText they came from has gone, so the words must live
    // outside that struct, as string literals do.
    std::vector<std::string_view> headings;
    for (Reason reason : reasons) {
      const PageText text = page_text(reason, language);
      EXPECT_FALSE(text.message.empty());
      headings.push_back(text.heading);
    }
    // unique compares neighbours only, so equal headings must be sorted next to each other first.
    // The range it returns begins at the new end, which is the old end exactly when no heading
    // came twice.
    std::ranges::sort(headings);
    EXPECT_EQ(std::ranges::unique(headings).begin(), headings.end());
  }
  EXPECT_EQ(page_text(Reason::insecure, Language::turkish).button, "Tekrar dene");
  EXPECT_EQ(page_text(Reason::insecure, Language::english).button, "Try again");
}

TEST(ErrorPage, APageEndedForItsMemoryIsTriedAgainOnlyByTheUser) {
  // Same rule as for a crashing page: a page that used up its memory would be likely to do so
  // again, so no reload may start without the user.
  EXPECT_EQ(retry_rule(Reason::too_much_memory), Retry::never);
}

// The question's two answers need keys of their own, in each language.
TEST(ErrorPage, TheNotAnsweringQuestionHasDistinctKeysInBothLanguages) {
  for (Language language : {Language::turkish, Language::english}) {
    const NotAnsweringText text = not_answering_text(language);
    EXPECT_FALSE(text.title.empty());
    EXPECT_FALSE(text.message.empty());
    // An underscore marks the letter after it as the key, as in GTK's mnemonic labels. These are
    // ASSERTs because the comparison below reads index 1, which means something only when the
    // underscore comes first.
    ASSERT_EQ(text.wait.front(), '_');
    ASSERT_EQ(text.reload.front(), '_');
    // One byte of each label is compared. For "_Reload" that is 'R'; two letters outside ASCII
    // with the same first UTF-8 byte would count as equal, so the check is stricter for them.
    EXPECT_NE(text.wait[1], text.reload[1]);
  }
  EXPECT_EQ(not_answering_text(Language::english).reload, "_Reload");
}

// The names come in order of preference. C and POSIX, with or without a charset, choose nothing
// and are passed over: {"C", "en"} gives English. The first name left decides alone, so {"de_DE",
// "tr_TR"} gives English although Turkish comes second. If none is left, the answer is Turkish.
// The language is the part before `_`, `.` or `@` and is compared whole; a mere prefix test would
// take "trv" for "tr".
TEST(ErrorPage, LanguageFromTheDesktopsLanguageNames) {
  struct Row {
    std::vector<std::string> names;
    Language expected;
  };
  const Row rows[] = {
      {{"tr_TR.UTF-8", "tr_TR", "tr.UTF-8", "tr", "C"}, Language::turkish},
      {{"tr", "C"}, Language::turkish},
      {{"tr@latin", "C"}, Language::turkish},
      {{"C"}, Language::turkish},  // no language chosen: the product's
      {{"C.UTF-8", "C"}, Language::turkish},
      {{"POSIX"}, Language::turkish},
      {{}, Language::turkish},
      {{"en_US.UTF-8", "en_US", "en", "C"}, Language::english},
      {{"de_DE", "tr_TR", "C"}, Language::english},  // the first choice decides
      {{"trv_TW", "C"}, Language::english},          // Taroko, not Turkish
      {{"C", "en"}, Language::english},
  };
  for (const Row& row : rows) {
    // The rows have no name of their own, so the printed list of names identifies the one that
    // failed.
    SCOPED_TRACE(::testing::PrintToString(row.names));
    EXPECT_EQ(choose_language(row.names), row.expected);
  }
}

TEST(ErrorPage, EscapesMarkupCharacters) {
  // The `&amp;` already in the input becomes `&amp;amp;`: the function does not recognise text
  // that is escaped, so it has to be applied exactly once. The single quote is escaped too, which
  // matters for attributes quoted that way.
  EXPECT_EQ(escape_markup(R"(<a href="x" title='y'>&amp;</a>)"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
  // Letters outside ASCII pass through byte for byte; the page shows Turkish words and addresses
  // as they are.
  EXPECT_EQ(escape_markup("İnternet bağlantısı"), "İnternet bağlantısı");
}

// ranges::count gives a signed difference; returning size_t turns it into an unsigned count, which
// cannot be negative here.
std::size_t count(std::string_view text, char c) { return std::ranges::count(text, c); }

TEST(ErrorPage, HostileAddressAndEngineTextStayText) {
  const std::string hostile_address =
      R"(https://app.halvora.com/x?q="><script>alert(1)</script><a href='javascript:x'>&)";
  // The delimiter `x` is needed because the text itself contains `)"`, which would end a plain raw
  // string.
  const std::string hostile_error = R"x(<img src=x onerror="alert(2)"> & 'more')x";
  // Filler as long as the hostile texts and free of markup, so the two pages differ in these
  // characters and not in length before escaping.
  const std::string plain_address(hostile_address.size(), 'a');
  const std::string plain_error(hostile_error.size(), 'b');

  const std::string page = error_page_html(
      {Reason::unreachable, Language::english, hostile_address, hostile_error, hostile_address});
  const std::string reference =
      error_page_html({Reason::unreachable, Language::english, "https://" + plain_address.substr(8),
                       plain_error, "https://" + plain_address.substr(8)});
  // The same markup as with harmless inputs: not one tag or quote more.
  EXPECT_EQ(count(page, '<'), count(reference, '<'));
  EXPECT_EQ(count(page, '>'), count(reference, '>'));
  EXPECT_EQ(count(page, '"'), count(reference, '"'));
  // Equal counts alone would also hold if the hostile text were dropped; these searches show that
  // it is still there, in escaped form.
  EXPECT_NE(page.find("<span>" + escape_markup(hostile_address) + "</span>"), std::string::npos);
  EXPECT_NE(page.find("<span>" + escape_markup(hostile_error) + "</span>"), std::string::npos);
  EXPECT_NE(page.find("href=\"" + escape_markup(hostile_address) + "\""), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(ErrorPage, TheButtonLoadsOnlyAnHttpsAddress) {
  struct Row {
    std::string retry_address;
    bool button;
  };
  const Row rows[] = {
      {"https://app.halvora.com/projeler", true},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"http://app.halvora.com/", false},
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.retry_address);
    // The tested address fills both address fields, and the empty error text also covers the page
    // without its detail line.
    const std::string page = error_page_html(
        {Reason::crashing, Language::turkish, row.retry_address, "", row.retry_address});
    // The id and the label are checked apart, so a refused address must leave neither the link nor
    // a stray button text behind.
    EXPECT_EQ(page.find(R"(id="retry")") != std::string::npos, row.button);
    EXPECT_EQ(page.find("Tekrar dene") != std::string::npos, row.button);
    EXPECT_EQ(page.find(R"(id="detail")"), std::string::npos);  // no engine text, no line
  }
}

}  // namespace
}  // namespace halvora::shell::error_page
