// The navigation policy's decision for every navigation of the main web view, and the
// prefix test for addresses the system may open.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <halvora/config/build_settings.h>
#include <halvora/config/shell_config.h>
#include <halvora/desktop/constants.h>
#include <halvora/desktop/navigation.h>

#include "fake_window_shell.h"

namespace halvora::desktop {
namespace {

using shell::NavigationDecision;
using testing::FakeApp;
using testing::parse_url;

std::string app_url(std::string_view rest) { return std::string(APP_ORIGIN) + std::string(rest); }
// The default "/" matters for rows that expect the address to be opened: the parser writes an
// empty path as "/", so the text given and the text handed on are the same.
std::string https(std::string_view host, std::string_view rest = "/") {
  return "https://" + std::string(host) + std::string(rest);
}

struct NavigationRow {
  std::string name;
  std::string address;
  NavigationDecision decision;
  // An empty value is a claim of its own: the opener must not have been called at all.
  std::optional<std::string> opened;  // the text handed to the opener, if any
  // The complete text expected on stderr, newline included; empty means silence.
  std::string stderr_text;
};

// The rows are put together from the configured hosts, so a changed host moves the addresses and
// the expectations together.
std::vector<NavigationRow> navigation_rows() {
  const std::string host(APP_HOST);
  const std::string site(config::SITE_DOMAIN);
  const auto allow = NavigationDecision::allow;
  const auto deny = NavigationDecision::deny;
  return {
      // Page-local schemes stay, whatever follows.
      {"about_blank", "about:blank", allow, {}, ""},
      {"about_srcdoc", "about:srcdoc", allow, {}, ""},
      {"data", "data:text/html,<p>hi</p>", allow, {}, ""},
      {"data_upper_case_scheme", "DATA:text/plain,x", allow, {}, ""},
      {"blob", "blob:" + app_url("/0b8e-41"), allow, {}, ""},
      // The application, its site and the embedded hosts.
      {"app_page", app_url("/projeler?x=1#top"), allow, {}, ""},
      {"app_explicit_443", "https://" + host + ":443/projeler", allow, {}, ""},
      {"app_upper_case", "HTTPS://" + host + "/x", allow, {}, ""},
      {"site_domain", https(site), allow, {}, ""},
      {"youtube_embed", https(config::YOUTUBE_EMBED_HOST, "/embed/abc"), allow, {}, ""},
      {"vimeo_player", https(config::VIMEO_PLAYER_HOST, "/video/1"), allow, {}, ""},
      {"supabase_project", https(config::SUPABASE_PROJECT_HOST, "/rest/v1/"), allow, {}, ""},
      {"password_without_user_name", "https://:secret@" + host + "/", allow, {}, ""},
      // Other https addresses go to the default browser.
      {"app_other_port", "https://" + host + ":8443/x", deny, "https://" + host + ":8443/x", ""},
      {"app_port_80_over_https", "https://" + host + ":80/", deny, "https://" + host + ":80/", ""},
      {"user_name", "https://ali@" + host + "/", deny, "https://ali@" + host + "/", ""},
      {"user_name_and_password", "https://ali:pw@" + host + "/", deny,
       "https://ali:pw@" + host + "/", ""},
      {"subdomain_of_app_host", https("evil." + host), deny, https("evil." + host), ""},
      {"subdomain_of_site", https("www." + site), deny, https("www." + site), ""},
      {"suffix_look_alike", https("evil" + site), deny, https("evil" + site), ""},
      {"app_host_as_prefix", https(host + ".evil.net"), deny, https(host + ".evil.net"), ""},
      {"trailing_dot", https(host + "."), deny, https(host + "."), ""},
      {"other_supabase_project", https("other." + std::string(config::SUPABASE_PROJECT_DOMAIN)),
       deny, https("other." + std::string(config::SUPABASE_PROJECT_DOMAIN)), ""},
      {"any_other_site", "https://example.com/a?b#c", deny, "https://example.com/a?b#c", ""},
      // http never stays, not even on the application's host.
      {"http_on_app_host", "http://" + host + "/projeler", deny, "http://" + host + "/projeler",
       ""},
      {"http_elsewhere", "HTTP://Example.COM/", deny, "http://example.com/", ""},
      // Mail, telephone and WhatsApp go to their handlers; the parser lowers the scheme.
      {"mailto", "mailto:destek@example.com", deny, "mailto:destek@example.com", ""},
      {"mailto_upper_case", "MAILTO:destek@example.com", deny, "mailto:destek@example.com", ""},
      {"tel", "tel:+905551112233", deny, "tel:+905551112233", ""},
      {"whatsapp", "whatsapp://send?phone=905551112233", deny, "whatsapp://send?phone=905551112233",
       ""},
      // Anything else is refused with its scheme alone.
      {"deep_link_scheme",
       "halvora://projeler/42?secret=x",
       deny,
       {},
       "Desteklenmeyen adres acilmadi: halvora\n"},
      {"deep_link_scheme_opaque",
       "halvora:projeler",
       deny,
       {},
       "Desteklenmeyen adres acilmadi: halvora\n"},
      {"file", "file:///etc/passwd", deny, {}, "Desteklenmeyen adres acilmadi: file\n"},
      {"javascript",
       "javascript:alert(1)",
       deny,
       {},
       "Desteklenmeyen adres acilmadi: javascript\n"},
      {"ftp", "ftp://example.com/x", deny, {}, "Desteklenmeyen adres acilmadi: ftp\n"},
      {"wss", "wss://" + host + "/", deny, {}, "Desteklenmeyen adres acilmadi: wss\n"},
      {"sms", "sms:+905551112233", deny, {}, "Desteklenmeyen adres acilmadi: sms\n"},
  };
}

TEST(DecideNavigation, DecisionTable) {
  for (const NavigationRow& row : navigation_rows()) {
    SCOPED_TRACE(row.name + ": " + row.address);
    // A fresh app for each row keeps the opener's record to that row's address.
    FakeApp app;
    const url::Url target = parse_url(row.address);

    ::testing::internal::CaptureStderr();
    const NavigationDecision decision = decide_navigation(app, target);
    // Taken before the comparisons, so the capture has ended by the time a check can fail.
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(decision, row.decision);
    // Turns the optional into a list of one or no entries, so a second opening fails the
    // comparison just as a missing one does.
    const std::vector<std::string> expected_opened =
        row.opened ? std::vector<std::string>{*row.opened} : std::vector<std::string>{};
    EXPECT_EQ(app.fake_opener().opened(), expected_opened);
    EXPECT_EQ(err, row.stderr_text);
  }
}

TEST(DecideNavigation, OpenerFailureIsReportedAndStillDenied) {
  FakeApp app;
  // Stays in force for both addresses below, which share this app; that is why the opener holds
  // two entries at the end.
  app.fake_opener().set_open_result(shell::fail("Operation not supported"));

  for (const std::string address : {"whatsapp://send?phone=1", "https://example.com/"}) {
    SCOPED_TRACE(address);
    ::testing::internal::CaptureStderr();
    const NavigationDecision decision = decide_navigation(app, parse_url(address));
    // The message carries the opener's error but not the address that could not be opened.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Harici baglanti sistem tarayicisinda acilamadi: Operation not supported\n");
    // A failed opening does not turn into permission to load the page in the window.
    EXPECT_EQ(decision, NavigationDecision::deny);
  }
  EXPECT_EQ(app.fake_opener().opened().size(), 2u);  // tried once each, not retried
}

TEST(DecideNavigation, NeedsNoWindow) {
  FakeApp app;  // no window at all: the policy decides from the address alone
  EXPECT_EQ(decide_navigation(app, parse_url(app_url("/projeler"))), NavigationDecision::allow);
  // Checks that the main window was not even looked up, which the decision alone would not show.
  EXPECT_TRUE(app.window_lookups().empty());
}

TEST(InWindowHosts, AreTheFiveConfiguredHostsInOrder) {
  const std::array<std::string_view, 5> expected = {
      APP_HOST, config::SITE_DOMAIN, config::YOUTUBE_EMBED_HOST, config::VIMEO_PLAYER_HOST,
      config::SUPABASE_PROJECT_HOST};
  // Arrays compare element by element, so a host that moved to another position fails as well as
  // one that was replaced.
  EXPECT_EQ(in_window_hosts(), expected);
}

TEST(InWindowHosts, AgreeWithTheContentSecurityPolicy) {
  // The embedded hosts are the frame sources of the policy, and the Supabase project host is
  // one of the subdomains its connect sources admit.
  const std::string csp = config::content_security_policy();
  // Plain substring searches: they show that the host stands somewhere in the policy text, not
  // under which directive.
  EXPECT_NE(csp.find("https://" + std::string(config::YOUTUBE_EMBED_HOST)), std::string::npos);
  EXPECT_NE(csp.find("https://" + std::string(config::VIMEO_PLAYER_HOST)), std::string::npos);
  // The leading dot makes the suffix test below begin at a label boundary, so a name that merely
  // ends in the same letters does not count.
  const std::string project_domain = "." + std::string(config::SUPABASE_PROJECT_DOMAIN);
  EXPECT_TRUE(config::SUPABASE_PROJECT_HOST.ends_with(project_domain));
  // The first dot must be the one that starts the domain. For abc.example.co and .example.co that
  // is position 3, and 14 - 11 = 3. With x.abc.example.co the first dot is at 1 but 16 - 11 = 5,
  // so a second extra label fails.
  EXPECT_EQ(config::SUPABASE_PROJECT_HOST.find('.'),
            config::SUPABASE_PROJECT_HOST.size() - project_domain.size());  // one label more
  // The star stands directly before the dot of the domain, giving the wildcard source that covers
  // the project host checked above.
  EXPECT_NE(csp.find("https://*" + project_domain), std::string::npos);
}

// The test works on raw text, with no parsing, trimming or change of case. "Mailto:" is therefore
// refused here, while decide_navigation opens MAILTO: addresses, since the parser has lowered
// their scheme by then.
TEST(IsOpenableExternal, PrefixTable) {
  struct Row {
    std::string_view name;
    std::string_view text;
    bool openable;
  };
  // The colon belongs to the prefix: "https:" alone is accepted, "https" is too short, and
  // "httpx:" differs at the fifth character from both "http:" and "https:". What follows the colon
  // plays no part in the answer.
  const Row rows[] = {
      {"https_address", "https://example.com/", true},
      {"http_address", "http://example.com/", true},
      {"https_prefix_alone", "https:", true},
      {"http_prefix_alone", "http:", true},
      {"mailto", "mailto:a@b.c", true},
      {"tel", "tel:+90", true},
      {"whatsapp", "whatsapp://send?phone=1", true},
      {"nothing_after_prefix_is_looked_at", "https:\n\"; rm -rf /", true},
      {"empty", "", false},
      {"shorter_than_prefix", "https", false},
      {"leading_space", " https://example.com/", false},
      {"leading_tab", "\thttps://example.com/", false},
      {"upper_case_scheme", "HTTPS://example.com/", false},
      {"mixed_case_scheme", "Mailto:a@b.c", false},
      {"scheme_with_extra_letter", "httpx://example.com/", false},
      {"file", "file:///etc/passwd", false},
      {"javascript", "javascript:alert(1)", false},
      {"deep_link_scheme", "halvora://projeler", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_openable_external(row.text), row.openable);
  }
}

}  // namespace
}  // namespace halvora::desktop
