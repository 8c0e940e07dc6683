/*
 * Hands addresses and files to the desktop through GIO and recognises the shell's own deep links.
 * Opening an address is one direct call, while revealing a file is a chain of callbacks: session
 * bus, file manager, and the folder's handler if either of the first two fails. One heap-allocated
 * RevealCall travels along that chain as the user data, and each path ends in a single finish().
 */
#include "app/services.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "app/main_thread.h"
#include "toolkit/guarded.h"

namespace halvora::shell::gtk {
namespace {

// Takes over the error and frees it on return, so callers pass it with g_steal_pointer, which
// keeps their own g_autoptr from freeing it again.
std::string take_message(GError* taken) {
  g_autoptr(GError) error = taken;
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

Result<> launch_default(const std::string& uri) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return fail(take_message(g_steal_pointer(&error)));
  }
  return {};
}

std::string file_uri(const std::filesystem::path& path) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autofree char* uri = g_file_get_uri(file);
  return uri;
}

// One reveal under way: the file manager is asked first; when it does not answer, the
// folder holding the file is opened instead. Owns itself until finish().
struct RevealCall {
  std::string item_uri;
  std::string folder_uri;
  Completion on_done;
  std::string reveal_error;  // why the file manager could not show the item

  void finish(Result<> outcome) {
    // The completion runs before the delete, as it is a member of this object. Nobody may touch
    // the call after finish().
    if (on_done) guarded([&] { on_done(std::move(outcome)); });
    delete this;
  }
};

void on_folder_opened(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<RevealCall*>(data);
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    call->finish({});
  } else {
    // Both reasons are reported, the file manager's first: "A; B" when it failed with A and the
    // folder with B.
    call->finish(fail(call->reveal_error + "; " + take_message(g_steal_pointer(&error))));
  }
}

// No file manager on the bus: open the folder that holds the file instead. Takes over
// `reveal_error`.
void open_folder(RevealCall* call, GError* reveal_error) {
  call->reveal_error = take_message(reveal_error);
  g_app_info_launch_default_for_uri_async(call->folder_uri.c_str(), nullptr, nullptr,
                                          on_folder_opened, call);
}

void on_items_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<RevealCall*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply == nullptr) return open_folder(call, g_steal_pointer(&error));
  call->finish({});
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<RevealCall*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) return open_folder(call, g_steal_pointer(&error));
  // The list ends with a null pointer because "^as" in the format below reads a null-terminated
  // array of strings.
  const char* uris[] = {call->item_uri.c_str(), nullptr};
  // After 5000 ms without an answer the call ends with an error, which on_items_shown treats like
  // any other and opens the folder.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                         nullptr, on_items_shown, call);
}

}  // namespace

Result<> GioOpener::open_url(std::string_view address) {
  // c_str() would end at the first NUL, so a different, shorter address than the one given would
  // be opened.
  if (address.find('\0') != std::string_view::npos) return fail("address contains a NUL byte");
  return launch_default(std::string(address));
}

Result<> GioOpener::reveal_item(const std::filesystem::path& file, Completion on_done) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  // Failures found here are returned at once and `on_done` is not called; later ones reach only
  // `on_done`, so the success returned below means no more than that the reveal was queued.
  if (ec || !std::filesystem::exists(absolute, ec)) {
    return fail("cannot resolve " + file.string());
  }
  auto* call =
      new RevealCall{file_uri(absolute), file_uri(absolute.parent_path()), std::move(on_done), {}};
  // GIO answers in the context of the thread that starts the call: start on the main
  // thread, whose loop delivers the answers (and where `on_done` must run).
  post_to_main([call] { g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, call); });
  return {};
}

bool GioDeepLinks::is_deep_link(std::string_view address) const {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  // Only the part before the first colon counts and it is lowered before the search: "ABC:x:y" is
  // looked up as "abc". The entries of schemes_ are compared as they stand.
  std::string scheme(address.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
}

const DeepLinkListener& GioDeepLinks::deliver(std::vector<url::Url> urls) {
  // Replaces the earlier delivery instead of adding to it.
  latest_ = std::move(urls);
  return listener_;
}

}  // namespace halvora::shell::gtk

namespace halvora::shell {
// These services carry only a name, by which RunningApp looks up their page script.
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
