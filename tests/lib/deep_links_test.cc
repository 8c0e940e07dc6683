// Deep-link routing: addresses of the shell's scheme become pages of the application.
#include <halvora/desktop/deep_links.h>

#include <gtest/gtest.h>

#include "fake_window_shell.h"

namespace halvora::desktop {
namespace {

using testing::FakeApp;
using testing::parse_url;

TEST(DeepLinks, MapsAddressesToApplicationPages) {
  struct Row {
    const char* address;
    const char* target;
    const char* loaded;
  };
  const Row rows[] = {
      {"halvora://projeler", "/projeler", "https://app.halvora.com/projeler"},
      {"halvora://projeler/ornek?x=1", "/projeler/ornek?x=1",
       "https://app.halvora.com/projeler/ornek?x=1"},
      {"halvora:///projeler", "/projeler", "https://app.halvora.com/projeler"},
      {"halvora:projeler", "projeler", "https://app.halvora.com/projeler"},
      {"halvora://", "", "https://app.halvora.com/"},
      {"halvora://projeler#ozet", "/projeler", "https://app.halvora.com/projeler"},
      {"halvora://Projeler", "/Projeler", "https://app.halvora.com/Projeler"},
      // Credentials, port and fragment change nothing.
      {"halvora://kim:sir@projeler:99/x#f", "/projeler/x", "https://app.halvora.com/projeler/x"},
      // Nothing is decoded on the way.
      {"halvora://projeler/a%20b?q=%C3%A7", "/projeler/a%20b?q=%C3%A7",
       "https://app.halvora.com/projeler/a%20b?q=%C3%A7"},
      {"halvora://projeler?", "/projeler?", "https://app.halvora.com/projeler?"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    const url::Url address = parse_url(row.address);
    EXPECT_EQ(deep_link_target(address), row.target);
    FakeApp app;
    auto window = app.add_window("main");
    navigate_deep_links(app, {address});
    EXPECT_EQ(window->fake_view()->navigations(), (std::vector<std::string>{row.loaded}));
  }
}

TEST(DeepLinks, RoutesEachAddressInOrderAndGoesOnAfterAFailure) {
  FakeApp app;
  auto window = app.add_window("main");
  window->fake_view()->set_navigate_result(std::unexpected(shell::Error{"busy"}));
  ::testing::internal::CaptureStderr();
  navigate_deep_links(app, {parse_url("halvora://a"), parse_url("halvora://b")});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(window->fake_view()->navigations(),
            (std::vector<std::string>{"https://app.halvora.com/a", "https://app.halvora.com/b"}));
}

TEST(DeepLinks, WithoutMainWindowOrAddressesNothingMoves) {
  FakeApp app;
  navigate_deep_links(app, {parse_url("halvora://a")});  // no window: dropped
  auto window = app.add_window("main");
  navigate_deep_links(app, {});
  EXPECT_TRUE(window->fake_view()->navigations().empty());
}

TEST(DeepLinks, TheListenerRoutesLaterDeliveries) {
  FakeApp app;
  auto window = app.add_window("main");
  register_deep_links(app);
  ASSERT_TRUE(app.fake_deep_links().deliver(app, {parse_url("halvora://projeler/2")}));
  EXPECT_EQ(window->fake_view()->navigations(),
            (std::vector<std::string>{"https://app.halvora.com/projeler/2"}));
}

}  // namespace
}  // namespace halvora::desktop
