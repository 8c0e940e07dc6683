// The start-up hook: what it creates, in which order, and what stops it.
#include <halvora/desktop/startup.h>

#include <gtest/gtest.h>

#include <halvora/desktop/page_bridge.h>

#include "fake_window_shell.h"

namespace halvora::desktop {
namespace {

using testing::FakeApp;
using testing::parse_url;

// The window as users see it, and the one script its pages get. Its sizes are read off the
// real window by the end-to-end tests (start, min_size, channel); here, what ties them
// together: the window opens no smaller than it may be made, else the toolkit would grow
// it at once or the page would be laid out for a size it never has.
TEST(StartupHook, CreatesTheMainWindowWithItsSettings) {
  FakeApp app;
  ASSERT_TRUE(startup_hook(app).has_value());

  ASSERT_EQ(app.created_windows().size(), 1u);
  const shell::WindowSpec& spec = app.created_windows().front();
  EXPECT_EQ(spec.label, "main");
  EXPECT_EQ(spec.title, "Halvora");
  ASSERT_TRUE(spec.min_inner_size.has_value());
  EXPECT_GE(spec.inner_size.width, spec.min_inner_size->width);
  EXPECT_GE(spec.inner_size.height, spec.min_inner_size->height);
  EXPECT_FALSE(spec.file_drop_enabled);
  EXPECT_EQ(spec.url.href(), "https://app.halvora.com/projeler");
  EXPECT_EQ(spec.initialization_scripts,
            std::vector<std::string>{std::string(page_bridge_script())});
}

// After the hook, menu choices and later deep links act on the main window.
TEST(StartupHook, MenuChoicesAndLaterDeepLinksReachTheMainWindow) {
  FakeApp app;
  ASSERT_TRUE(startup_hook(app).has_value());
  ASSERT_TRUE(app.installed_menu().has_value());
  EXPECT_FALSE(app.installed_menu()->submenus.empty());

  ASSERT_TRUE(app.choose_menu_item("view_reload"));
  ASSERT_TRUE(app.fake_deep_links().deliver(app, {parse_url("halvora://projeler/9")}));
  auto view = app.window("main")->fake_view();
  EXPECT_EQ(view->reload_calls(), 1);
  EXPECT_EQ(view->navigations(), std::vector<std::string>{"https://app.halvora.com/projeler/9"});
}

TEST(StartupHook, HandlersReachTheShellsPolicies) {
  FakeApp app;
  ASSERT_TRUE(startup_hook(app).has_value());
  const shell::WindowSpec& spec = app.created_windows().front();

  EXPECT_EQ(spec.on_navigation(parse_url("https://app.halvora.com/x")),
            shell::NavigationDecision::allow);
  EXPECT_EQ(spec.on_navigation(parse_url("https://other.example/")),
            shell::NavigationDecision::deny);
  EXPECT_EQ(spec.on_new_window(parse_url("https://other.example/n"), {}),
            shell::NewWindowResponse::deny);

  auto view = app.window("main")->fake_view();
  std::shared_ptr<shell::WebView> as_view = view;
  spec.on_title_change(as_view, "__halvora_open__:mailto:a@b.c");
  // The window title is never touched; only the opener acts.
  EXPECT_EQ(app.fake_opener().opened(),
            (std::vector<std::string>{"https://other.example/", "https://other.example/n",
                                      "mailto:a@b.c"}));
}

TEST(StartupHook, AWindowThatCannotBeCreatedStopsStartUpBeforeMenuAndDeepLinks) {
  FakeApp app;
  app.set_create_window_error(shell::Error{"no display"});
  auto result = startup_hook(app);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "no display");
  EXPECT_EQ(app.set_menu_calls(), 0);
  EXPECT_FALSE(static_cast<bool>(app.menu_handler()));
  EXPECT_EQ(app.fake_deep_links().get_current_calls(), 0);
}

TEST(StartupHook, AMenuThatCannotBeInstalledStopsStartUp) {
  FakeApp app;
  app.set_menu_error(shell::Error{"menu refused"});
  auto result = startup_hook(app);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "menu refused");
  EXPECT_EQ(app.created_windows().size(), 1u);  // the window came first
  EXPECT_FALSE(static_cast<bool>(app.menu_handler()));
}

TEST(StartupHook, RoutesTheAddressesThatStartedTheProcessAfterTheWindowExists) {
  FakeApp app;
  app.fake_deep_links().set_current(std::optional<std::vector<url::Url>>(
      std::vector<url::Url>{parse_url("halvora://projeler/ornek?x=1")}));
  ASSERT_TRUE(startup_hook(app).has_value());
  EXPECT_EQ(app.window("main")->fake_view()->navigations(),
            (std::vector<std::string>{"https://app.halvora.com/projeler/ornek?x=1"}));
}

TEST(StartupHook, NoStartingAddressesOrAnErrorRoutesNothingAndSaysNothing) {
  for (bool with_error : {false, true}) {
    SCOPED_TRACE(with_error ? "error" : "none");
    FakeApp app;
    if (with_error) app.fake_deep_links().set_current(std::unexpected(shell::Error{"gone"}));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(startup_hook(app).has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(app.window("main")->fake_view()->navigations().empty());
  }
}

}  // namespace
}  // namespace halvora::desktop
