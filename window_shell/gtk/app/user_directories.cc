/*
 * Translates the path commands' folder names into GLib's lookups and copies each answer into a
 * string of its own.
 */
#include "app/user_directories.h"

#include <glib.h>

namespace halvora::shell::gtk {

std::optional<std::string> XdgDirectories::directory(commands::StandardDirectory which) {
  using D = commands::StandardDirectory;
  // GLib returns null for a user folder that is not set up, such as a missing music folder;
  // building a string from null is undefined, so it becomes nullopt here.
  auto text = [](const char* path) {
    return path != nullptr ? std::optional<std::string>(path) : std::nullopt;
  };
  // Without a default label the compiler can warn when a new enumerator has no case; a value
  // outside the list falls through to nullopt.
  switch (which) {
    case D::home:
      return text(g_get_home_dir());
    case D::desktop:
      return text(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
    case D::document:
      return text(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
    case D::download:
      return text(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
    case D::music:
      return text(g_get_user_special_dir(G_USER_DIRECTORY_MUSIC));
    case D::picture:
      return text(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES));
    case D::public_share:
      return text(g_get_user_special_dir(G_USER_DIRECTORY_PUBLIC_SHARE));
    case D::templates:
      return text(g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES));
    case D::video:
      return text(g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS));
    case D::config:
      return text(g_get_user_config_dir());
    case D::data:
      return text(g_get_user_data_dir());
    case D::cache:
      return text(g_get_user_cache_dir());
    case D::runtime:
      return text(g_get_user_runtime_dir());
    case D::temp:
      return text(g_get_tmp_dir());
  }
  return std::nullopt;
}

std::string XdgDirectories::current_directory() {
  // GLib allocates this text for the caller; the returned string is copied before it is freed.
  g_autofree gchar* cwd = g_get_current_dir();
  return cwd;
}

}  // namespace halvora::shell::gtk
