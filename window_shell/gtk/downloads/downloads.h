#pragma once
#include <webkit/webkit.h>

#include <halvora/window_shell/window_shell.h>

namespace halvora::shell::gtk {

// Puts every download of `view` to `handler`: once when it is requested (the handler
// answers through the event's reply, now or later) and, unless it was refused, once when
// it has ended. Each download gets an id of its own; its progress is shown over the web
// view (downloads/download_progress.h) while it runs.
void attach_download_handling(WebKitWebView* view, DownloadHandler handler);

// The destination the backend proposes: `folder` joined with `suggested`, made unique
// with " (N)" before the first dot when a file of that name exists.
std::filesystem::path propose_destination(const std::filesystem::path& folder,
                                          const std::string& suggested);

}  // namespace halvora::shell::gtk
