#include "web_context/website_data.h"

#include <halvora/base/private_folder.h>
#include <string>

namespace halvora::shell::gtk {
namespace {

constexpr const char* COOKIE_FILE = "cookies.sqlite";

std::optional<std::filesystem::path> program_folder_in(const char* home) {
  const char* program = g_get_prgname();
  if (home == nullptr || program == nullptr) return std::nullopt;
  return make_private_folder(std::filesystem::path(home) / program);
}

}  // namespace

std::optional<std::filesystem::path> make_private_folder(const std::filesystem::path& folder) {
  // The user's own data and cache homes: what is there is the user's, cookies and storage
  // an earlier version kept in folders the umask left open; refusing them would leave the
  // cookies in memory only.
  return base::private_folder(folder, base::FoundFolder::tighten);
}

WebsiteDataFolders make_website_data_private() {
  return {program_folder_in(g_get_user_data_dir()), program_folder_in(g_get_user_cache_dir())};
}

void keep_cookies(WebKitNetworkSession* session, const WebsiteDataFolders& folders) {
  WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
  std::optional<std::filesystem::path> data = folders.data;
  if (const char* base = webkit_website_data_manager_get_base_data_directory(manager)) {
    if (!data || *data != base) data = make_private_folder(base);
  }
  if (const char* base = webkit_website_data_manager_get_base_cache_directory(manager)) {
    if (!folders.cache || *folders.cache != base) make_private_folder(base);
  }
  // Never in a folder others can read: then cookies stay in memory, as before.
  if (!data) return;
  const std::string file = (*data / COOKIE_FILE).string();
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                               file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace halvora::shell::gtk
