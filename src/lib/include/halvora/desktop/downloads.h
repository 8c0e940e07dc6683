#pragma once
// Downloads: the save dialog, a temporary file of the shell's naming, and the move into
// place when the download has finished.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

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

}  // namespace halvora::desktop
