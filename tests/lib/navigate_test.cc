// In-app navigation: application paths joined to APP_ORIGIN and loaded in the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <halvora/desktop/constants.h>
#include <halvora/desktop/navigation.h>

#include "fake_window_shell.h"

namespace halvora::desktop {
namespace {

using testing::FakeWindow;
using testing::parse_url;

// Joins the two parts as they stand, so the expected addresses below spell out the slash that
// navigate is to supply.
std::string app(std::string_view rest) { return std::string(APP_ORIGIN) + std::string(rest); }

struct JoinRow {
  std::string name;
  // Raw text as given to navigate, before any slash is added or anything is encoded.
  std::string target;
  std::string loaded;  // the address handed to the web view
};

// Shows a row by its name where GoogleTest prints the test parameter.
void PrintTo(const JoinRow& row, std::ostream* os) { *os << row.name; }

class NavigateJoin : public ::testing::TestWithParam<JoinRow> {};

TEST_P(NavigateJoin, LoadsTheJoinedAddressOnTheApplicationOrigin) {
  const JoinRow& row = GetParam();
  // A window alone is enough: navigate takes no app and looks up no label.
  FakeWindow window{std::string(MAIN_WINDOW_LABEL)};

  ::testing::internal::CaptureStderr();
  const shell::Result<> result = navigate(window, row.target);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  EXPECT_TRUE(result);
  EXPECT_EQ(window.fake_view()->navigations(), std::vector<std::string>{row.loaded});
  // Parsed from the row's expected address, which the comparison above ties to what the web view
  // received.
  const url::Url loaded = parse_url(row.loaded);
  EXPECT_EQ(loaded.host(), APP_HOST);  // whatever the target, the page stays on the origin
}

INSTANTIATE_TEST_SUITE_P(
    Targets, NavigateJoin,
    ::testing::Values(
        JoinRow{"empty_target_is_the_root", "", app("/")},
        JoinRow{"path_without_slash", "projeler", app("/projeler")},
        JoinRow{"path_with_slash", "/projeler", app("/projeler")},
        JoinRow{"query_survives", "/projeler?x=1&y=a/b", app("/projeler?x=1&y=a/b")},
        JoinRow{"fragment_survives", "projeler#son", app("/projeler#son")},
        JoinRow{"double_slash_is_an_empty_segment", "//x", app("//x")},
        JoinRow{"double_slash_host_like", "//evil.example/x", app("//evil.example/x")},
        JoinRow{"backslashes_are_separators", "\\evil.example\\x", app("//evil.example/x")},
        JoinRow{"absolute_address_becomes_a_path", "https://evil.example/x?y=1",
                app("/https://evil.example/x?y=1")},
        JoinRow{"user_info_look_alike", "@evil.example/x", app("/@evil.example/x")},
        JoinRow{"port_look_alike", ":8080/x", app("/:8080/x")},
        JoinRow{"dot_dot_cannot_climb", "/../../etc/passwd", app("/etc/passwd")},
        JoinRow{"dot_dot_inside", "a/b/../../../c", app("/c")},
        JoinRow{"encoded_dot_dot", "/%2e%2E/x", app("/x")},
        JoinRow{"spaces_are_encoded", "proje ler?ara=a b", app("/proje%20ler?ara=a%20b")},
        JoinRow{"non_ascii_is_encoded",
                "/\xC5\x9F"
                "ablon?ad=\xC3\xBC",
                app("/%C5%9Fablon?ad=%C3%BC")},
        JoinRow{"query_alone", "?ara=x", app("/?ara=x")}),
    [](const ::testing::TestParamInfo<JoinRow>& info) { return info.param.name; });

TEST(Navigate, HandoverErrorIsReturnedWithoutMessage) {
  FakeWindow window{std::string(MAIN_WINDOW_LABEL)};
  // The view refuses the address, and navigate passes that error on with its text unchanged. It
  // writes nothing itself, so reporting is left to the caller.
  window.fake_view()->set_navigate_result(shell::fail("event loop gone"));

  ::testing::internal::CaptureStderr();
  const shell::Result<> result = navigate(window, "/projeler");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // error() may be read only on a failed result, so a success ends the test here.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "event loop gone");
}

TEST(Navigate, RequestsReachTheWebViewInCallOrder) {
  FakeWindow window{std::string(MAIN_WINDOW_LABEL)};
  ASSERT_TRUE(navigate(window, "a"));
  ASSERT_TRUE(navigate(window, "/b"));
  ASSERT_TRUE(navigate(window, ""));
  // Three calls give three entries in the same order; the empty target becomes the root, "/".
  EXPECT_EQ(window.fake_view()->navigations(),
            (std::vector<std::string>{app("/a"), app("/b"), app("/")}));
}

// The acceptance test of the joined address. With APP_ORIGIN as configured no target can
// fail it (the path always follows the host), so it is checked on addresses directly.
TEST(IsAppAddress, AcceptsOnlyThePlainApplicationOrigin) {
  const std::string host(APP_HOST);
  struct Row {
    std::string name;
    std::string address;
    bool accepted;
  };
  // The scheme must be https, the host equal and the port the default one, with no user name or
  // password. An explicit :443 passes because the parser drops a scheme's default port, while
  // :8443 stays and is refused. The site_domain row cuts the host after its first dot, so a host
  // a.b.c is tried as b.c.
  const Row rows[] = {
      {"root", app("/"), true},
      {"explicit_default_port", "https://" + host + ":443/x", true},
      {"http", "http://" + host + "/x", false},
      {"other_host", "https://example.com/x", false},
      {"site_domain", "https://" + std::string(host.substr(host.find('.') + 1)) + "/", false},
      {"subdomain", "https://a." + host + "/", false},
      {"other_port", "https://" + host + ":8443/", false},
      {"user_name", "https://ali@" + host + "/", false},
      {"password_only", "https://:pw@" + host + "/", false},
      {"wss", "wss://" + host + "/", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_app_address(parse_url(row.address)), row.accepted);
  }
}

TEST(ResolveAppTarget, GivesTheParsedAddress) {
  const std::optional<url::Url> resolved = resolve_app_target("projeler?x=1");
  // The result is optional, and the lines below read through it.
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->href(), app("/projeler?x=1"));
  // The path comes without the query, which remains part of href().
  EXPECT_EQ(resolved->path(), "/projeler");
}

}  // namespace
}  // namespace halvora::desktop
