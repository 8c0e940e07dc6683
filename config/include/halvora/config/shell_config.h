#pragma once
// The configuration compiled into the program. Built once, at start, and only read
// afterwards, so it needs no lock.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/config/build_settings.h>
#include <halvora/config/capability.h>
#include <halvora/config/text_pattern.h>
#include <halvora/url/url.h>

namespace halvora::config {

inline constexpr std::string_view PRODUCT_NAME = "Halvora";
inline constexpr std::string_view VERSION = "0.1.9";
inline constexpr std::string_view IDENTIFIER = "app.halvora.desktop";

struct Version {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

struct PackageInfo {
  std::string name;
  Version version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Point {
  int x = 0;
  int y = 0;
};

// Used when the application bundle and its disk image are made, not at run time.
struct PackagingSettings {
  std::string minimum_macos_version;
  Point disk_image_window_size;
  Point app_icon_position;
  Point applications_link_position;
};

// Raw RGBA pixels, 4 bytes a pixel, rows top to bottom.
struct Icon {
  std::span<const std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  PackageInfo package;

  url::Url front_end_url;
  // Document path -> content. The shell embeds no front-end files: all three are empty.
  std::map<std::string, std::string> embedded_documents;
  std::vector<std::string> inline_script_hashes;
  std::vector<std::string> inline_style_hashes;
  // The configuration declares no window; the start-up hook creates the main one.
  std::vector<std::string> windows;

  // Sent as a Content-Security-Policy header with documents the shell serves itself.
  std::string content_security_policy;
  // The plug-in settings: a JSON object with exactly "deep-link" and "shell".
  std::string plugins_json;
  std::vector<std::string> deep_link_schemes;  // from "deep-link"
  std::string shell_open_pattern;              // from "shell"
  TextPattern shell_open_matcher;              // shell_open_pattern, compiled

  std::vector<std::string> bundle_icons;
  Icon window_icon;
  PackagingSettings packaging;

  // The native commands pages of the application may call, and from where.
  Capability capability;
};

// The content security policy text, directives in their fixed order.
std::string content_security_policy();

// Builds the complete configuration. The parse steps work on constants; if one fails
// anyway that is fatal (message on standard error, abort).
ShellConfig build_shell_config();

// Builds it on a thread of its own with an 8 MiB stack and waits for it, as the entry
// does. Failing to start that thread is fatal.
ShellConfig build_shell_config_on_thread();

}  // namespace halvora::config
