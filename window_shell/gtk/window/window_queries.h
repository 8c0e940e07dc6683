#pragma once
// The window and web-view queries of the page command channel, answered from GTK (and,
// for what GTK 4 no longer tells, such as positions, from X11).

#include <gtk/gtk.h>

#include "commands/window_commands.h"
#include "web_view/view_registry.h"

namespace halvora::shell::gtk {

// Whether GTK draws with a dark theme, decided as GTK decides which theme to load: the
// GTK_THEME variable ("Name" or "Name:variant"), when set and not empty, wins over the
// settings; otherwise the theme name setting and the prefer-dark setting. Dark: the
// variant "dark", or a theme name ending in "-dark" (such as Adwaita-dark).
bool theme_is_dark(const char* gtk_theme_variable, const char* theme_name_setting,
                   bool prefer_dark_setting);

class GtkWindowQueries final : public commands::WindowBackend {
 public:
  explicit GtkWindowQueries(ViewRegistry& views) : views_(views) {}
  std::vector<std::string> window_labels() override { return views_.labels(); }
  Result<commands::WindowFacts> window_facts(std::string_view label) override;
  Result<std::vector<commands::Monitor>> monitors() override;
  Result<std::optional<commands::Monitor>> primary_monitor() override;
  Result<commands::PhysicalPosition> cursor_position() override;
  Result<> toggle_maximize(std::string_view label) override;

 private:
  ViewRegistry& views_;
};

class GtkWebViewQueries final : public commands::WebViewBackend {
 public:
  explicit GtkWebViewQueries(ViewRegistry& views) : views_(views) {}
  std::vector<commands::WebViewInfo> web_views() override;
  Result<commands::PhysicalPosition> web_view_position(std::string_view label) override;
  Result<commands::PhysicalSize> web_view_size(std::string_view label) override;

 private:
  ViewRegistry& views_;
};

}  // namespace halvora::shell::gtk
