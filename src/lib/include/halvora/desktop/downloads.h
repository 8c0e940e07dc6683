#pragma once
// Downloads: the save dialog, a temporary file of the shell's naming, and the move into
// place when the download has finished.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

struct PendingDownload {
  std::filesystem::path temporary_path;
  std::filesystem::path chosen_path;
};

// Downloads between their request and their end, keyed by URL text. The mutex is held
// only to insert or take out an entry, never across a dialog or a file operation.
struct PendingDownloads {
  std::mutex mutex;
  std::map<std::string, PendingDownload> entries;  // guarded by mutex
};

// "hv-indirme-<nanoseconds since the epoch>-<file name of the chosen path>", or
// "…-indirme" when the chosen path has no file name that is valid text.
std::string temporary_download_name(std::int64_t nanoseconds_since_epoch,
                                    const std::filesystem::path& chosen);

// The download handler of the main web view: asks where a requested download goes, and
// moves a finished one into place and shows it in the file manager.
bool handle_download_event(shell::App& app, PendingDownloads& pending, shell::WebView& view,
                           shell::DownloadEvent& event);

}  // namespace halvora::desktop
