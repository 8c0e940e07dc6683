// Which theme GTK draws with, decided the way GTK picks the theme it loads.

#include <gtest/gtest.h>

#include "window/window_queries.h"

namespace halvora::shell::gtk {
namespace {

TEST(ThemeIsDark, FollowsTheThemeGtkLoads) {
  struct Row {
    const char* name;
    const char* variable;  // GTK_THEME
    const char* setting;   // gtk-theme-name
    bool prefer_dark;
    bool dark;
  };
  const Row rows[] = {
      {"defaults", nullptr, "Adwaita", false, false},
      {"prefer-dark setting", nullptr, "Adwaita", true, true},
      {"dark theme name", nullptr, "Adwaita-dark", false, true},
      {"dark theme name, any case", nullptr, "HighContrast-Dark", false, true},
      {"dark variant in the variable", "Adwaita:dark", "Adwaita", false, true},
      {"dark theme in the variable", "Adwaita-dark", "Adwaita", false, true},
      {"light variable wins over prefer-dark", "Adwaita", "Adwaita", true, false},
      {"light variable wins over a dark setting", "Adwaita:light", "Adwaita-dark", false, false},
      {"empty variable is unset", "", "Adwaita-dark", false, true},
      {"a name merely containing dark", nullptr, "Darkness", false, false},
      {"no name at all", nullptr, nullptr, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(theme_is_dark(row.variable, row.setting, row.prefer_dark), row.dark);
  }
}

}  // namespace
}  // namespace halvora::shell::gtk
