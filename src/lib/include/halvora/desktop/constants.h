#pragma once
#include <string_view>

#include <halvora/config/build_settings.h>

namespace halvora::desktop {

using config::APP_HOST;
using config::APP_ORIGIN;

// The application's projects page: the window's first page and New Project's target.
inline constexpr std::string_view PROJECTS_PATH = "/projeler";
// The key of the one window and its web view.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

}  // namespace halvora::desktop
