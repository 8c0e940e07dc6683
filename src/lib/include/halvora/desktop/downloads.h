#pragma once
// Downloads: the save dialog, a temporary file of the shell's naming in a private folder,
// and the placement at the chosen path once the download has finished.
//
// One record per download, found by the backend's download id (two downloads of the same
// address are two records). A download is asked about in a save dialog, one dialog at a
// time; the dialog's answer sets its destination or refuses it. A finished download is
// checked (failed, cancelled, or shorter than its response announced: discarded) and
// placed off the main thread; the file is revealed once it is in place.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <halvora/desktop/downloads_files.h>
#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

// How a finished download ended, as the shell judges it.
struct DownloadVerdict {
  enum class Kind { complete, cancelled, failed };
  Kind kind = Kind::failed;
  std::string reason;  // failed only: the text for the diagnostic line
};
DownloadVerdict judge_finished_download(const shell::DownloadFinished& finished);

// Runs work off the main thread on threads of its own and waits for all of them when it
// is destroyed, so that no copy is left half-made while the shell still runs.
class BackgroundWorkers {
 public:
  BackgroundWorkers() = default;
  BackgroundWorkers(const BackgroundWorkers&) = delete;
  BackgroundWorkers& operator=(const BackgroundWorkers&) = delete;
  ~BackgroundWorkers();
  void run(std::function<void()> work);

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;  // main thread only
};

struct DownloadRecord {
  std::string url;
  std::filesystem::path proposed;
  std::shared_ptr<shell::DownloadReply> reply;          // until answered
  std::optional<std::filesystem::path> temporary_path;  // set when it goes ahead
  std::optional<std::filesystem::path> chosen_path;     // set when it goes ahead
};

// The download handler's state; lives as long as the handler (the main web view).
class Downloads {
 public:
  struct Setup {
    // The private folder of temporary files, or why there is none (downloads are then
    // refused with a diagnostic).
    shell::Result<std::filesystem::path> temporary_folder;
    FileOperations* files = &system_file_operations();
    // Where placement runs; by default on a worker thread of `workers`.
    std::function<void(std::function<void()>)> run_in_background;
    // Wall-clock nanoseconds since the epoch, for temporary names.
    std::function<std::int64_t()> clock;
  };
  explicit Downloads(Setup setup);

  // Records by download id. Main thread only, as every download event and dialog answer
  // comes there; placement in the background works on copies and reports back through the
  // main-thread poster.
  std::map<shell::DownloadId, DownloadRecord> records;
  std::deque<shell::DownloadId> waiting_for_dialog;
  std::optional<shell::DownloadId> in_dialog;

  Setup setup;
  BackgroundWorkers workers;  // declared last: joined before the rest goes away
};

// The download handler of the main web view.
void handle_download_event(shell::App& app, const std::shared_ptr<Downloads>& downloads,
                           const shell::DownloadEvent& event);

}  // namespace halvora::desktop
