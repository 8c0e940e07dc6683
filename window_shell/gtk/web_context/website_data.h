#pragma once
// The web view's store of this program's website data (cookies, local storage, IndexedDB,
// the HTTP cache): kept between runs, and readable by the user alone whatever the umask.

#include <webkit/webkit.h>

#include <filesystem>
#include <optional>

namespace halvora::shell::gtk {

struct WebsiteDataFolders {
  // Each nullopt when it could not be made private (not ours, not a folder, no permission).
  std::optional<std::filesystem::path> data;
  std::optional<std::filesystem::path> cache;
};

// `folder` as a directory of the running user with mode 0700: made so (missing parents with
// 0700 as well, as the XDG rules ask), or tightened in place when it exists with another
// mode (its contents untouched). nullopt for a relative path, something not a directory,
// another user's folder, or a failure. The private-folder rule, tightening what it finds
// (halvora/base/private_folder.h).
std::optional<std::filesystem::path> make_private_folder(const std::filesystem::path& folder);

// Makes the folders where the default network session keeps this program's data and cache
// (named after the program, under the user's data and cache homes) private: created with
// mode 0700 (missing parents too), or, when an earlier version made them open to others,
// tightened to 0700 in place, never moved or emptied. Everything the web view writes
// beneath them is then out of other users' reach, whatever its own mode. Call it before
// anything asks for the default network session, which creates them with the umask.
WebsiteDataFolders make_website_data_private();

// Keeps `session`'s cookies between runs: those with an expiry are stored in SQLite in the
// data folder as they change and read at start; session cookies stay in memory and end
// with the process, as in a browser. The folders the session reports are made private
// too, should they not be the ones `make_website_data_private` prepared.
void keep_cookies(WebKitNetworkSession* session, const WebsiteDataFolders& folders);

}  // namespace halvora::shell::gtk
