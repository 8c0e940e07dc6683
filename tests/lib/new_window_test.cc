// New-window requests: never a window; API addresses download in the main page, other
// openable addresses go to the system, the rest is refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <halvora/desktop/constants.h>
#include <halvora/desktop/navigation.h>

#include "fake_window_shell.h"

namespace halvora::desktop {
namespace {

using shell::NewWindowResponse;
using testing::FakeApp;
using testing::parse_url;

std::string app_url(std::string_view rest) { return std::string(APP_ORIGIN) + std::string(rest); }

// The anchor-download script for an address whose JSON literal is `literal`.
std::string anchor_script(std::string_view literal) {
  return "(()=>{const a=document.createElement('a');a.href=" + std::string(literal) +
         ";a.download='';document.body.appendChild(a);a.click();a.remove();})()";
}
std::string literal_of(std::string_view text) { return "\"" + std::string(text) + "\""; }

struct NewWindowRow {
  std::string name;
  std::string address;
  std::optional<std::string> script;  // evaluated in the main page
  std::optional<std::string> opened;  // handed to the opener
  std::string stderr_text;
};

std::vector<NewWindowRow> new_window_rows() {
  const std::string host(APP_HOST);
  return {
      {"api_address",
       app_url("/api/files/7?format=pdf#p"),
       anchor_script(literal_of(app_url("/api/files/7?format=pdf#p"))),
       {},
       ""},
      {"api_over_http",
       "http://" + host + "/api/x",
       anchor_script(literal_of("http://" + host + "/api/x")),
       {},
       ""},
      {"api_with_port_and_user",
       "https://ali@" + host + ":8443/api/x",
       anchor_script(literal_of("https://ali@" + host + ":8443/api/x")),
       {},
       ""},
      {"api_root_with_slash",
       app_url("/api/"),
       anchor_script(literal_of(app_url("/api/"))),
       {},
       ""},
      // Backslashes stay in the query and the fragment of an https address and are escaped in
      // the literal; a double quote never reaches it, the parser has encoded it as %22.
      {"api_with_backslash_and_quote",
       app_url("/api/export?ad=a\\b\"c#x\\y"),
       anchor_script("\"" + app_url("/api/export?ad=a\\\\b%22c#x\\\\y") + "\""),
       {},
       ""},
      // Not API addresses.
      {"api_without_slash", app_url("/api"), {}, app_url("/api"), ""},
      {"api_look_alike", app_url("/apix/1"), {}, app_url("/apix/1"), ""},
      {"api_upper_case", app_url("/API/x"), {}, app_url("/API/x"), ""},
      {"api_below_a_page", app_url("/projeler/api/x"), {}, app_url("/projeler/api/x"), ""},
      {"app_page", app_url("/projeler"), {}, app_url("/projeler"), ""},
      {"api_on_another_host", "https://example.com/api/x", {}, "https://example.com/api/x", ""},
      {"api_on_subdomain", "https://a." + host + "/api/x", {}, "https://a." + host + "/api/x", ""},
      {"mailto", "mailto:destek@example.com", {}, "mailto:destek@example.com", ""},
      {"tel", "tel:+905551112233", {}, "tel:+905551112233", ""},
      {"whatsapp", "whatsapp://send?text=merhaba", {}, "whatsapp://send?text=merhaba", ""},
      {"http_elsewhere", "http://example.com/", {}, "http://example.com/", ""},
      // Refused with the scheme alone.
      {"blob_of_the_app",
       "blob:" + app_url("/5f1c"),
       {},
       {},
       "Desteklenmeyen adres acilmadi: blob\n"},
      {"data", "data:text/plain,x", {}, {}, "Desteklenmeyen adres acilmadi: data\n"},
      {"about_blank", "about:blank", {}, {}, "Desteklenmeyen adres acilmadi: about\n"},
      {"deep_link_scheme",
       "halvora://projeler",
       {},
       {},
       "Desteklenmeyen adres acilmadi: halvora\n"},
      // A script address that carries the application's host and an "/api/" path is not an
      // API address: clicked as a link it would run in the main page instead of downloading.
      {"javascript_with_app_host",
       "javascript://" + host + "/api/%0Aalert(document.cookie)",
       {},
       {},
       "Desteklenmeyen adres acilmadi: javascript\n"},
      {"other_scheme_with_app_host",
       "ftp://" + host + "/api/x",
       {},
       {},
       "Desteklenmeyen adres acilmadi: ftp\n"},
  };
}

// Every row is asked without window features and with odd ones: what the page asks for
// the window's place and size changes nothing.
TEST(HandleNewWindow, DecisionTable) {
  const shell::WindowFeatures no_features{};
  const shell::WindowFeatures odd_features{-10, 0, 0, 1 << 30};
  for (const NewWindowRow& row : new_window_rows()) {
    for (const shell::WindowFeatures* features : {&no_features, &odd_features}) {
      SCOPED_TRACE(row.name + ": " + row.address +
                   (features == &odd_features ? " (with window features)" : ""));
      FakeApp app;
      auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));

      ::testing::internal::CaptureStderr();
      const NewWindowResponse response = handle_new_window(app, parse_url(row.address), *features);
      const std::string err = ::testing::internal::GetCapturedStderr();

      EXPECT_EQ(response, NewWindowResponse::deny);
      const auto evaluations = main->fake_view()->evaluations();
      if (row.script) {
        ASSERT_EQ(evaluations.size(), 1u);
        EXPECT_EQ(evaluations[0].script, *row.script);
        EXPECT_FALSE(evaluations[0].with_completion);  // fire and forget
      } else {
        EXPECT_TRUE(evaluations.empty());
      }
      const std::vector<std::string> expected_opened =
          row.opened ? std::vector<std::string>{*row.opened} : std::vector<std::string>{};
      EXPECT_EQ(app.fake_opener().opened(), expected_opened);
      EXPECT_EQ(err, row.stderr_text);
      EXPECT_TRUE(app.created_windows().empty());
    }
  }
}

TEST(HandleNewWindow, ApiAddressWithoutMainWindowDoesNothing) {
  FakeApp app;
  auto other = app.add_window("other");

  ::testing::internal::CaptureStderr();
  const NewWindowResponse response = handle_new_window(app, parse_url(app_url("/api/x")), {});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  EXPECT_EQ(response, NewWindowResponse::deny);
  EXPECT_EQ(app.window_lookups(), std::vector<std::string>{std::string(MAIN_WINDOW_LABEL)});
  EXPECT_TRUE(other->fake_view()->evaluations().empty());
  EXPECT_TRUE(app.fake_opener().opened().empty());
}

// A download script the page cannot take is not made up for: the address is not handed
// to the system's browser instead, no window opens and nothing is written.
TEST(HandleNewWindow, RefusedDownloadScriptIsNotReplacedByAnotherWayOut) {
  FakeApp app;
  auto main = app.add_window(std::string(MAIN_WINDOW_LABEL));
  main->fake_view()->set_evaluate_result(shell::fail("web view closed"));

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(handle_new_window(app, parse_url(app_url("/api/x")), {}), NewWindowResponse::deny);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(main->fake_view()->scripts(),
            std::vector<std::string>{anchor_script(literal_of(app_url("/api/x")))});
  EXPECT_TRUE(main->fake_view()->navigations().empty());
  EXPECT_TRUE(app.fake_opener().opened().empty());
  EXPECT_TRUE(app.created_windows().empty());
}

TEST(HandleNewWindow, OpenerFailureIsReported) {
  FakeApp app;
  app.fake_opener().set_open_result(shell::fail("Operation not supported"));

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(handle_new_window(app, parse_url("tel:+90"), {}), NewWindowResponse::deny);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Yeni pencere sistem tarayicisinda acilamadi: Operation not supported\n");
}

}  // namespace
}  // namespace halvora::desktop
