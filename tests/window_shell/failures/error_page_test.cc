// The shell's error page: from WebKit's error to the reason, the page's words and how the
// load comes back; the language; the page's HTML with hostile addresses and error texts.
#include "error_page/error_page.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/base/markup.h>

#include "failures/load_failure.h"

namespace halvora::shell::error_page {
namespace {

// Feeds hand-made GLib and WebKit errors through load_failure_of and classify_load_failure, then
// checks what follows from the reason: the words of page_text, the rule of retry_rule and the HTML
// of error_page_html. An empty reason means that no error page is shown, and nothing further is
// looked up for it. The describe() overloads turn reasons and rules into short words, so the
// tables hold plain strings and a failed comparison reads clearly. Language choice and escaping
// are checked with inputs of their own.
std::string describe(std::optional<Reason> reason) {
  if (!reason) return "no page";
  switch (*reason) {
    case Reason::offline:
      return "offline";
    case Reason::unreachable:
      return "unreachable";
    case Reason::insecure:
      return "insecure";
    case Reason::crashing:
      return "crashing";
    case Reason::too_much_memory:
      return "too much memory";
  }
  return "?";
}

std::string describe(Retry retry) {
  switch (retry) {
    case Retry::when_network_returns:
      return "network";
    case Retry::back_off_and_network_return:
      return "back-off+network";
    case Retry::never:
      return "never";
  }
  return "?";
}

// Two things decide the outcome: the error and the network state. A refused connection is
// "unreachable" with the network up and "offline" with it down, while a failed TLS handshake stays
// "insecure" even when offline, and the cancelled rows give no page in either state.
TEST(ErrorPage, EngineErrorToReasonTextAndRetry) {
  struct Row {
    std::string name;
    GQuark domain;
    int code;
    bool network_available;
    std::string reason;
    std::string heading;  // Turkish; empty: no page
    std::string retry;
  };
  const Row rows[] = {
      {"refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true, "unreachable",
       "Halvora'ya ulaşılamıyor", "back-off+network"},
      {"timed_out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true, "unreachable",
       "Halvora'ya ulaşılamıyor", "back-off+network"},
      {"name_unknown", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true, "unreachable",
       "Halvora'ya ulaşılamıyor", "back-off+network"},
      {"webkit_transport", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, true,
       "unreachable", "Halvora'ya ulaşılamıyor", "back-off+network"},
      {"refused_while_offline", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, false, "offline",
       "İnternet bağlantısı yok", "network"},
      {"webkit_failed_while_offline", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, false,
       "offline", "İnternet bağlantısı yok", "network"},
      {"untrusted_certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, true, "insecure",
       "Bağlantı güvenli değil", "never"},
      {"tls_handshake_while_offline", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, false, "insecure",
       "Bağlantı güvenli değil", "never"},
      {"cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, true, "no page", "", ""},
      {"webkit_cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false, "no page",
       "", ""},
      {"unknown_scheme", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, true,
       "no page", "", ""},
      {"refused_by_policy", WEBKIT_POLICY_ERROR,
       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false, "no page", "", ""},
      {"download", WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, true, "no page", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GError* error = g_error_new_literal(row.domain, row.code, "engine text");
    const std::optional<Reason> reason =
        classify_load_failure(gtk::load_failure_of(error), row.network_available);
    // The reason is a plain enum value by now and holds nothing of the error, so the error can go
    // before the checks.
    g_error_free(error);
    EXPECT_EQ(describe(reason), row.reason);
    // An empty optional must not be dereferenced; the empty heading and retry cells of such rows
    // are never compared.
    if (!reason) continue;
    EXPECT_EQ(page_text(*reason, Language::turkish).heading, row.heading);
    EXPECT_EQ(describe(retry_rule(*reason)), row.retry);
  }
  // A null error is accepted too and gives no page.
  EXPECT_EQ(describe(classify_load_failure(gtk::load_failure_of(nullptr), true)), "no page");
}

// WebKit reports a refused certificate, then ends the load: with the TLS error, or at
// times as a cancellation. Both are the insecure page, never WebKit's "Operation was
// cancelled".
TEST(ErrorPage, ALoadWhoseCertificateWasRefusedIsInsecureWhateverItEndedWith) {
  struct Row {
    const char* name;
    GQuark domain;
    int code;
  };
  const Row rows[] = {
      {"tls", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE},
      {"cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED},
      {"webkit_cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GError* error = g_error_new_literal(row.domain, row.code, "engine text");
    // The second argument says that the certificate was refused and outweighs the error's code:
    // G_IO_ERROR_CANCELLED gives "no page" without it in the table above and "insecure" with it.
    EXPECT_EQ(describe(classify_load_failure(gtk::load_failure_of(error, true), true)), "insecure");
    g_error_free(error);
  }
}

// Getting no reason and being a cancellation are separate answers: a policy refusal, an unknown
// scheme and a download error get no page from classify_load_failure, yet is_cancellation is false
// for them.
TEST(ErrorPage, OnlyACancellationKeepsWebKitsOwnPageOffWithNothingInItsPlace) {
  struct Row {
    const char* name;
    GQuark domain;
    int code;
    bool cancellation;
  };
  const Row rows[] = {
      {"io_cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, true},
      {"webkit_cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, true},
      {"refused_by_policy", WEBKIT_POLICY_ERROR,
       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false},
      {"unknown_scheme", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, false},
      {"download", WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GError* error = g_error_new_literal(row.domain, row.code, "engine text");
    EXPECT_EQ(gtk::is_cancellation(error), row.cancellation);
    g_error_free(error);
  }
  EXPECT_FALSE(gtk::is_cancellation(nullptr));
}

// After crashes that come again and again the backend stops reloading and shows the
// crashing page itself: the page offers the user's button to the address that crashed, and
// the retry rules never load it again by themselves.
TEST(ErrorPage, ACrashingPageIsTriedAgainOnlyByTheUser) {
  const std::string address = "https://app.halvora.com/projeler/7?sahne=3&satir=2";
  for (Language language : {Language::turkish, Language::english}) {
    const std::string page =
        error_page_html({Reason::crashing, language, address, "web process crashed", address});
    // The address has to be found in its escaped form: the & between its two query parameters
    // stands in the attribute as &amp;.
    EXPECT_NE(page.find(R"(id="retry" href=")" + escape_markup(address) + "\""), std::string::npos);
    EXPECT_NE(page.find(std::string(page_text(Reason::crashing, language).button)),
              std::string::npos);
  }
  EXPECT_EQ(retry_rule(Reason::crashing), Retry::never);
}

TEST(ErrorPage, EveryReasonHasItsOwnWordsInBothLanguages) {
  const Reason reasons[] = {Reason::offline, Reason::unreachable, Reason::insecure,
                            Reason::crashing, Reason::too_much_memory};
  for (Language language : {Language::turkish, Language::english}) {
    // These views outlive the PageText they are taken from, so the headings must sit in storage
    // that lasts beyond it, such as string literals.
    std::vector<std::string_view> headings;
    for (Reason reason : reasons) {
      const PageText text = page_text(reason, language);
      EXPECT_FALSE(text.message.empty());
      headings.push_back(text.heading);
    }
    // unique() drops only neighbouring duplicates, hence the sort. It returns the leftover tail,
    // which starts at the end when nothing was dropped; two equal headings among the five would
    // leave a tail of one.
    std::ranges::sort(headings);
    EXPECT_EQ(std::ranges::unique(headings).begin(), headings.end());
  }
  EXPECT_EQ(page_text(Reason::insecure, Language::turkish).button, "Tekrar dene");
  EXPECT_EQ(page_text(Reason::insecure, Language::english).button, "Try again");
}

TEST(ErrorPage, APageEndedForItsMemoryIsTriedAgainOnlyByTheUser) {
  EXPECT_EQ(retry_rule(Reason::too_much_memory), Retry::never);
}

// The question's two answers need keys of their own, in each language.
TEST(ErrorPage, TheNotAnsweringQuestionHasDistinctKeysInBothLanguages) {
  for (Language language : {Language::turkish, Language::english}) {
    const NotAnsweringText text = not_answering_text(language);
    EXPECT_FALSE(text.title.empty());
    EXPECT_FALSE(text.message.empty());
    // The underscore marks the next character as the key, as in GTK mnemonics: "_Reload" answers
    // to R. Comparing index 1 means something only when the underscore comes first, so these two
    // checks are ASSERTs and end the test on failure.
    ASSERT_EQ(text.wait.front(), '_');
    ASSERT_EQ(text.reload.front(), '_');
    EXPECT_NE(text.wait[1], text.reload[1]);
  }
  EXPECT_EQ(not_answering_text(Language::english).reload, "_Reload");
}

TEST(ErrorPage, LanguageFromTheDesktopsLanguageNames) {
  struct Row {
    std::vector<std::string_view> names;
    Language expected;
  };
  // The language part ends at "_", "." or "@", so "tr@latin" is Turkish and "trv_TW" is not. "C"
  // and "POSIX" carry no choice: {"C", "en"} is decided by "en", while a list with nothing else
  // falls back to Turkish. A first choice other than Turkish, such as "de_DE", gives English.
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
    SCOPED_TRACE(::testing::PrintToString(row.names));
    EXPECT_EQ(choose_language(row.names), row.expected);
  }
}

TEST(ErrorPage, EscapesMarkupCharacters) {
  // Each input character is escaped once: "<" becomes "&lt;" without its new "&" being escaped
  // again, while an entity already in the input gets no special treatment, so "&amp;" grows to
  // "&amp;amp;".
  EXPECT_EQ(escape_markup(R"(<a href="x" title='y'>&amp;</a>)"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
  EXPECT_EQ(escape_markup("İnternet bağlantısı"), "İnternet bağlantısı");
}

std::size_t count(std::string_view text, char c) { return std::ranges::count(text, c); }

TEST(ErrorPage, HostileAddressAndEngineTextStayText) {
  const std::string hostile_address =
      R"(https://app.halvora.com/x?q="><script>alert(1)</script><a href='javascript:x'>&)";
  // The raw string needs the x delimiter because the text itself contains )" which would end a
  // plain one.
  const std::string hostile_error = R"x(<img src=x onerror="alert(2)"> & 'more')x";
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
  // Equal counts would also hold if the inputs were dropped, so each must be present in escaped
  // form: the address as text and as the link, the error as text.
  EXPECT_NE(page.find("<span>" + escape_markup(hostile_address) + "</span>"), std::string::npos);
  EXPECT_NE(page.find("<span>" + escape_markup(hostile_error) + "</span>"), std::string::npos);
  EXPECT_NE(page.find("href=\"" + escape_markup(hostile_address) + "\""), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

// The scheme decides: javascript:, data: and plain http: addresses, and an empty one, give a page
// without the button.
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
    const std::string page = error_page_html(
        {Reason::crashing, Language::turkish, row.retry_address, "", row.retry_address});
    EXPECT_EQ(page.find(R"(id="retry")") != std::string::npos, row.button);
    EXPECT_EQ(page.find("Tekrar dene") != std::string::npos, row.button);
    EXPECT_EQ(page.find(R"(id="detail")"), std::string::npos);  // no engine text, no line
  }
}

}  // namespace
}  // namespace halvora::shell::error_page
