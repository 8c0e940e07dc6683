// Build-time tool: writes every file that tells an operating system about the application
// (desktop entry, AppStream metadata, hicolor icons, manual page, Debian documentation,
// the package fields CPack reads, and the macOS bundle's Info.plist and disk-image layout)
// from the compiled configuration itself, so none of them can drift from the program.
//
//   halvora_packaging_files CONFIG_SOURCE_DIR OUTPUT_DIR RELEASE_DATE MAINTAINER_EMAIL
//
// CONFIG_SOURCE_DIR is the folder the configuration's icon paths are relative to.
// RELEASE_DATE (YYYY-MM-DD) is the date of the release named by the configuration's version.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <halvora/base/markup.h>
#include <halvora/config/shell_config.h>

namespace fs = std::filesystem;
using halvora::escape_markup;
using halvora::config::ShellConfig;

namespace {

// Linux desktop data that the configuration has no member for.
constexpr std::string_view DESKTOP_CATEGORIES = "Office;";
constexpr std::string_view METADATA_LICENSE = "CC0-1.0";
// The macOS bundle's folder name in the disk image.
std::string app_bundle_name(const ShellConfig& c) { return c.product_name + ".app"; }

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "halvora_packaging_files: " << message << "\n";
  std::exit(1);
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) fail("cannot write " + path.string());
}

// gzip at the highest level without a stored name or time, as Debian wants manual pages
// and changelogs (the output depends on nothing but the text).
void write_gzip(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  gzFile out = gzopen(path.c_str(), "wb9");
  if (out == nullptr) fail("cannot write " + path.string());
  const int written = gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
  if (gzclose(out) != Z_OK || written != static_cast<int>(text.size())) {
    fail("cannot compress " + path.string());
  }
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(ch));
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// A CMake double-quoted argument: backslash, quote and dollar escaped.
std::string cmake_string(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"' || ch == '\\' || ch == '$') out += '\\';
    out += ch;
  }
  return out + "\"";
}

// Breaks text into lines of at most `width` characters at spaces.
std::string wrap(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t line = 0;
  std::istringstream words{std::string(text)};
  for (std::string word; words >> word;) {
    if (line > 0 && line + 1 + word.size() > width) {
      out += '\n';
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
  }
  return out;
}

// A roff text line: a leading dot or quote would be read as a request.
std::string roff_text(std::string_view text) {
  std::string out;
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) out = "\\&";
  for (char ch : text) {
    if (ch == '\\')
      out += "\\e";
    else if (ch == '-')
      out += "\\-";
    else
      out += ch;
  }
  return out;
}

// Desktop entries forbid line breaks in values; the configuration holds none, but a
// changed description must not silently split the entry.
std::string desktop_value(std::string_view text) {
  if (text.find_first_of("\r\n") != std::string_view::npos) {
    fail("a desktop entry value holds a line break: " + std::string(text));
  }
  return std::string(text);
}

// Width and height from a PNG's IHDR chunk, so icons go to the hicolor folder of the size
// they really have, whatever their file names say.
std::optional<std::array<unsigned, 2>> png_size(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 24> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
  constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(kSignature.begin(), kSignature.end(), head.begin())) return std::nullopt;
  if (std::string_view(reinterpret_cast<const char*>(&head[12]), 4) != "IHDR") return std::nullopt;
  auto be32 = [&](int at) {
    return (unsigned{head[at]} << 24) | (unsigned{head[at + 1]} << 16) |
           (unsigned{head[at + 2]} << 8) | unsigned{head[at + 3]};
  };
  return std::array<unsigned, 2>{be32(16), be32(20)};
}

std::string homepage() { return "https://" + std::string(halvora::config::SITE_DOMAIN); }

std::string deep_link_scheme(const ShellConfig& c) {
  if (c.deep_link_schemes.size() != 1) fail("exactly one deep-link scheme is expected");
  return c.deep_link_schemes.front();
}

std::string version_text(const ShellConfig& c) {
  const auto& v = c.package.version;
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

// The longer description, for package managers and software centres: the package
// description and what the program does with the configuration's values.
std::string long_description(const ShellConfig& c) {
  return c.product_name + " desktop shows the " + c.product_name +
         " web application in a native window with a menu bar, print and download dialogs, "
         "and opens " +
         deep_link_scheme(c) + ": links.";
}

std::string desktop_entry(const ShellConfig& c) {
  std::ostringstream o;
  o << "[Desktop Entry]\n"
    << "Type=Application\n"
    << "Version=1.5\n"
    << "Name=" << desktop_value(c.product_name) << "\n"
    << "Comment=" << desktop_value(c.package.description) << "\n"
    << "Exec=" << desktop_value(c.package.package_name) << " %U\n"
    << "Icon=" << desktop_value(c.identifier) << "\n"
    << "Terminal=false\n"
    << "Categories=" << DESKTOP_CATEGORIES << "\n"
    << "MimeType=x-scheme-handler/" << desktop_value(deep_link_scheme(c)) << ";\n"
    << "StartupNotify=true\n"
    // X11 names a GTK window's class after the program.
    << "StartupWMClass=" << desktop_value(c.package.package_name) << "\n"
    << "SingleMainWindow=true\n";
  return o.str();
}

std::string metainfo(const ShellConfig& c, std::string_view release_date) {
  const std::string id = escape_markup(c.identifier);
  std::ostringstream o;
  o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<component type=\"desktop-application\">\n"
    << "  <id>" << id << "</id>\n"
    << "  <metadata_license>" << METADATA_LICENSE << "</metadata_license>\n"
    << "  <name>" << escape_markup(c.product_name) << "</name>\n"
    << "  <summary>" << escape_markup(c.package.description) << "</summary>\n"
    << "  <description>\n"
    << "    <p>" << escape_markup(c.package.description) << ". "
    << escape_markup(long_description(c)) << "</p>\n"
    << "  </description>\n"
    << "  <developer_name>" << escape_markup(c.package.authors) << "</developer_name>\n"
    << "  <url type=\"homepage\">" << escape_markup(homepage()) << "</url>\n"
    << "  <launchable type=\"desktop-id\">" << id << ".desktop</launchable>\n"
    << "  <provides>\n"
    << "    <binary>" << escape_markup(c.package.package_name) << "</binary>\n"
    << "    <mediatype>x-scheme-handler/" << escape_markup(deep_link_scheme(c)) << "</mediatype>\n"
    << "  </provides>\n"
    << "  <content_rating type=\"oars-1.1\" />\n"
    << "  <releases>\n"
    << "    <release version=\"" << escape_markup(version_text(c)) << "\" date=\""
    << escape_markup(release_date) << "\" />\n"
    << "  </releases>\n"
    << "</component>\n";
  return o.str();
}

std::string manual_page(const ShellConfig& c, std::string_view release_date) {
  const std::string name = roff_text(c.package.package_name);
  std::ostringstream o;
  o << ".TH " << roff_text(c.package.package_name) << " 1 \"" << release_date << "\" \""
    << roff_text(c.product_name) << " " << version_text(c) << "\"\n"
    << ".SH NAME\n"
    << name << " \\- " << roff_text(c.package.description) << "\n"
    << ".SH SYNOPSIS\n"
    << ".B " << name << "\n"
    << ".RI [ " << roff_text(deep_link_scheme(c)) << ":address ...]\n"
    << ".SH DESCRIPTION\n"
    << roff_text(long_description(c)) << "\n"
    << ".PP\n"
    << "Addresses of the " << roff_text(deep_link_scheme(c))
    << ": scheme move the window to the matching page of the application;\n"
    << "given to a second start, they are handed to the running program.\n"
    << "Every other argument is ignored.\n"
    << ".SH SEE ALSO\n"
    << roff_text(homepage()) << "\n";
  return o.str();
}

// Debian's own documentation of a package: copyright and changelog.
std::string debian_copyright(const ShellConfig& c, std::string_view release_date) {
  std::ostringstream o;
  o << "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    << "Upstream-Name: " << c.product_name << "\n"
    << "Source: " << homepage() << "\n\n"
    << "Files: *\n"
    << "Copyright: " << release_date.substr(0, 4) << " " << c.package.authors << "\n"
    << "License: proprietary\n"
    << " All rights reserved by " << c.package.authors << ".\n";
  return o.str();
}

std::string maintainer(const ShellConfig& c, std::string_view email) {
  return c.package.authors + " <" + std::string(email) + ">";
}

std::string debian_changelog(const ShellConfig& c, std::string_view release_date,
                             std::string_view email) {
  std::tm day{};
  std::istringstream in{std::string(release_date)};
  in >> std::get_time(&day, "%Y-%m-%d");
  if (in.fail()) fail("release date is not YYYY-MM-DD: " + std::string(release_date));
  day.tm_hour = 12;
  const std::time_t noon = timegm(&day);  // fills in the weekday
  gmtime_r(&noon, &day);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &day);
  std::ostringstream o;
  o << c.package.package_name << " (" << version_text(c) << ") unstable; urgency=medium\n\n"
    << "  * Release " << version_text(c) << ".\n\n"
    << " -- " << maintainer(c, email) << "  " << date << "\n";
  return o.str();
}

// Read by cpack at packaging time (CPACK_PROJECT_CONFIG_FILE).
std::string cpack_settings(const ShellConfig& c, std::string_view email) {
  std::ostringstream o;
  o << "# Generated from the compiled configuration. Do not edit.\n"
    << "set(CPACK_PACKAGE_NAME " << cmake_string(c.package.package_name) << ")\n"
    << "set(CPACK_PACKAGE_VERSION " << cmake_string(version_text(c)) << ")\n"
    << "set(CPACK_PACKAGE_VENDOR " << cmake_string(c.package.authors) << ")\n"
    << "set(CPACK_PACKAGE_CONTACT " << cmake_string(maintainer(c, email)) << ")\n"
    << "set(CPACK_PACKAGE_DESCRIPTION_SUMMARY " << cmake_string(c.package.description) << ")\n"
    << "set(CPACK_DEBIAN_PACKAGE_NAME " << cmake_string(c.package.package_name) << ")\n"
    << "set(CPACK_DEBIAN_PACKAGE_VERSION " << cmake_string(version_text(c)) << ")\n"
    << "set(CPACK_DEBIAN_PACKAGE_MAINTAINER " << cmake_string(maintainer(c, email))
    << ")\n"
    // CPack puts the summary first; this is the extended description that follows it.
    << "set(CPACK_DEBIAN_PACKAGE_DESCRIPTION " << cmake_string(wrap(long_description(c), 72))
    << ")\n"
    << "set(CPACK_DEBIAN_PACKAGE_HOMEPAGE " << cmake_string(homepage()) << ")\n";
  return o.str();
}

std::string info_plist(const ShellConfig& c, std::string_view icns_file) {
  auto key = [](std::string_view k, std::string_view v) {
    return "\t<key>" + escape_markup(k) + "</key>\n\t<string>" + escape_markup(v) + "</string>\n";
  };
  std::ostringstream o;
  o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    << "<plist version=\"1.0\">\n<dict>\n"
    << key("CFBundleDevelopmentRegion", "tr") << key("CFBundleExecutable", c.package.package_name)
    << key("CFBundleIdentifier", c.identifier) << key("CFBundleInfoDictionaryVersion", "6.0")
    << key("CFBundleName", c.product_name) << key("CFBundleDisplayName", c.product_name)
    << key("CFBundlePackageType", "APPL") << key("CFBundleShortVersionString", version_text(c))
    << key("CFBundleVersion", version_text(c)) << key("CFBundleIconFile", icns_file)
    << key("LSMinimumSystemVersion", c.packaging.minimum_macos_version)
    << "\t<key>NSHighResolutionCapable</key>\n\t<true/>\n"
    << "\t<key>CFBundleURLTypes</key>\n\t<array>\n\t\t<dict>\n"
    << "\t\t\t<key>CFBundleURLName</key>\n\t\t\t<string>" << escape_markup(c.identifier)
    << "</string>\n"
    << "\t\t\t<key>CFBundleURLSchemes</key>\n\t\t\t<array>\n";
  for (const std::string& scheme : c.deep_link_schemes) {
    o << "\t\t\t\t<string>" << escape_markup(scheme) << "</string>\n";
  }
  o << "\t\t\t</array>\n\t\t</dict>\n\t</array>\n"
    << "</dict>\n</plist>\n";
  return o.str();
}

std::string disk_image_layout(const ShellConfig& c, std::string_view icns_file) {
  const auto& p = c.packaging;
  std::ostringstream o;
  o << "{\n"
    << "  \"title\": " << json_string(c.product_name + " " + version_text(c)) << ",\n"
    << "  \"icon\": " << json_string(icns_file) << ",\n"
    << "  \"window\": {\"width\": " << p.disk_image_window_size.x
    << ", \"height\": " << p.disk_image_window_size.y << "},\n"
    << "  \"contents\": [\n"
    << "    {\"name\": " << json_string(app_bundle_name(c))
    << ", \"type\": \"app\", \"x\": " << p.app_icon_position.x
    << ", \"y\": " << p.app_icon_position.y << "},\n"
    << "    {\"name\": \"Applications\", \"type\": \"link\", \"target\": \"/Applications\", "
    << "\"x\": " << p.applications_link_position.x << ", \"y\": " << p.applications_link_position.y
    << "}\n"
    << "  ]\n"
    << "}\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: halvora_packaging_files CONFIG_SOURCE_DIR OUTPUT_DIR RELEASE_DATE "
                 "MAINTAINER_EMAIL\n";
    return 2;
  }
  const fs::path source = argv[1];
  const fs::path out = argv[2];
  const std::string release_date = argv[3];
  const std::string email = argv[4];
  const ShellConfig c = halvora::config::build_shell_config();

  // Start from an empty folder: a renamed file must not linger in the install.
  std::error_code ec;
  fs::remove_all(out, ec);

  std::string icns_file;
  for (const std::string& icon : c.bundle_icons) {
    const fs::path path = source / icon;
    if (path.extension() == ".icns") icns_file = path.filename().string();
    if (path.extension() != ".png") continue;
    const auto size = png_size(path);
    if (!size) fail("not a PNG file: " + path.string());
    if ((*size)[0] != (*size)[1]) fail("icon is not square: " + path.string());
    const std::string dir = std::to_string((*size)[0]) + "x" + std::to_string((*size)[1]);
    const fs::path dest = out / "icons/hicolor" / dir / "apps" / (c.identifier + ".png");
    if (fs::exists(dest)) fail("two icons of size " + dir);
    fs::create_directories(dest.parent_path());
    fs::copy_file(path, dest);
  }
  if (icns_file.empty()) fail("the configuration lists no .icns icon for the macOS bundle");

  write_file(out / "applications" / (c.identifier + ".desktop"), desktop_entry(c));
  write_file(out / "metainfo" / (c.identifier + ".metainfo.xml"), metainfo(c, release_date));
  write_gzip(out / "man1" / (c.package.package_name + ".1.gz"), manual_page(c, release_date));
  const fs::path doc = out / "doc" / c.package.package_name;
  write_file(doc / "copyright", debian_copyright(c, release_date));
  write_gzip(doc / "changelog.gz", debian_changelog(c, release_date, email));
  write_file(out / "cpack" / "package-settings.cmake", cpack_settings(c, email));
  write_file(out / "macos" / "Info.plist", info_plist(c, icns_file));
  write_file(out / "macos" / "disk-image-layout.json", disk_image_layout(c, icns_file));
  return 0;
}
