/*
 * Opens addresses and shows files through the desktop's own handlers, recognises deep links by
 * their scheme, and creates three named services. Showing a file asks the file manager over D-Bus
 * first and falls back to launching the parent folder. Failures travel back as a Result carrying
 * GLib's error text.
 */
#include "gtk_services.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace halvora::shell::gtk {
namespace {

// Takes ownership of `error`: the text is copied before the error is freed, so the caller must not
// use the pointer afterwards.
std::string take_message(GError* error) {
  std::string message =
      error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return message;
}

Result<> launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return fail(take_message(error));
  }
  return {};
}

std::string file_uri(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string text = uri;
  g_free(uri);
  g_object_unref(file);
  return text;
}

}  // namespace

Result<> GioOpener::open_url(std::string_view address) {
  // GLib takes a C string, which would end at the NUL, so a different address would be launched
  // than the one passed in.
  if (address.find('\0') != std::string_view::npos) return fail("address contains a NUL byte");
  return launch_default(std::string(address));
}

Result<> GioOpener::reveal_item(const std::filesystem::path& file) {
  std::error_code ec;
  // Made absolute so that the fallback has a folder to open: "notes.txt" alone has an empty parent
  // path.
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec || !std::filesystem::exists(absolute, ec)) {
    return fail("cannot resolve " + file.string());
  }
  const std::string item_uri = file_uri(absolute);

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) {
    const char* uris[] = {item_uri.c_str(), nullptr};
    // Blocks the calling thread for up to 5 seconds (5000 ms) while the file manager answers.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return {};
    }
  }
  // Either the connection or the call has set `error` here; its text is kept in case the fallback
  // fails too.
  const std::string reveal_error = take_message(error);

  // No file manager on the bus: open the folder that holds the file instead.
  auto opened = launch_default(file_uri(absolute.parent_path()));
  if (opened) return {};
  return fail(reveal_error + "; " + opened.error().message);
}

bool GioDeepLinks::is_deep_link(std::string_view address) const {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(address.substr(0, colon));
  // "MyApp:open" is looked up as "myapp", so an entry of `schemes_` with a capital letter would
  // never match.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
}

const DeepLinkListener& GioDeepLinks::deliver(std::vector<url::Url> urls) {
  // Replaces the previous batch, and hands the listener back without calling it.
  latest_ = std::move(urls);
  return listener_;
}

}  // namespace halvora::shell::gtk

namespace halvora::shell {
std::unique_ptr<Service> create_shell_open_service() {
  return std::make_unique<gtk::NamedService>("shell");
}
std::unique_ptr<Service> create_opener_service() {
  return std::make_unique<gtk::NamedService>("opener");
}
std::unique_ptr<Service> create_deep_link_service() {
  return std::make_unique<gtk::NamedService>("deep-link");
}
}  // namespace halvora::shell
