#pragma once
#include <webkit/webkit.h>

#include <halvora/window_shell/window_shell.h>

namespace halvora::shell::gtk {

// Puts every download of `view` to `handler`: once when it is requested (the handler
// may move its destination or refuse it) and once when it has finished.
void attach_download_handling(WebKitWebView* view, DownloadHandler handler);

// The destination the backend proposes: `folder` joined with `suggested`, made unique
// with " (N)" before the first dot when a file of that name exists.
std::filesystem::path propose_destination(const std::filesystem::path& folder,
                                          const std::string& suggested);

}  // namespace halvora::shell::gtk
