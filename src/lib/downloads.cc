#include <halvora/desktop/downloads.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>
#include <utility>

#include <halvora/base/diagnostics.h>
#include <halvora/desktop/constants.h>

namespace halvora::desktop {
namespace {

constexpr std::string_view MOVE_FAILED = "Indirilen dosya secilen yere tasinamadi: ";
constexpr std::string_view REVEAL_FAILED = "Indirilen dosya Finder'da gosterilemedi: ";

std::int64_t now_nanoseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return count < 0 ? 0 : count;
}

// Failures known at once and those the file manager reports later get the same line.
void reveal(shell::App& app, const std::filesystem::path& file) {
  auto report = [](const shell::Result<>& shown) {
    if (!shown) diagnostic(REVEAL_FAILED, shown.error().message);
  };
  report(app.opener().reveal_item(file, report));
}

void show_next_dialog(shell::App& app, const std::shared_ptr<Downloads>& downloads);

// A temporary path for `chosen` that no other download uses and no file occupies: two
// downloads named alike within one clock tick must not share a file.
std::filesystem::path unused_temporary_path(const Downloads& downloads,
                                            const std::filesystem::path& folder,
                                            const std::filesystem::path& chosen) {
  std::int64_t time = downloads.setup.clock();
  for (;; ++time) {
    std::filesystem::path candidate = folder / temporary_download_name(time, chosen);
    const bool taken =
        std::any_of(downloads.records.begin(), downloads.records.end(),
                    [&](const auto& entry) { return entry.second.temporary_path == candidate; });
    if (!taken && !downloads.setup.files->exists(candidate)) return candidate;
  }
}

// The user's answer for download `id` (or the dialog's error): its destination is set, or
// it is refused. An answer for a download that has ended meanwhile is dropped.
void on_dialog_answer(shell::App& app, const std::shared_ptr<Downloads>& downloads,
                      shell::DownloadId id,
                      const shell::Result<std::optional<std::filesystem::path>>& answer) {
  std::shared_ptr<shell::DownloadReply> reply;
  std::optional<std::filesystem::path> temporary;
  downloads->in_dialog.reset();
  if (auto it = downloads->records.find(id); it != downloads->records.end()) {
    reply = std::move(it->second.reply);
    const auto& folder = downloads->setup.temporary_folder;
    if (answer && *answer && !(*answer)->empty() && folder) {
      temporary = unused_temporary_path(*downloads, *folder, **answer);
      it->second.temporary_path = temporary;
      it->second.chosen_path = **answer;
    } else {
      // Cancelled (or no dialog could be shown): refused, and no finished event follows.
      downloads->records.erase(it);
    }
  }
  if (reply) {
    if (temporary) {
      reply->go_ahead(*temporary);
    } else {
      reply->refuse();
    }
  }
  show_next_dialog(app, downloads);
}

// Opens the save dialog for the next download waiting for one, unless a dialog is open.
void show_next_dialog(shell::App& app, const std::shared_ptr<Downloads>& downloads) {
  if (downloads->in_dialog) return;
  std::optional<shell::DownloadId> id;
  std::filesystem::path proposed;
  while (!downloads->waiting_for_dialog.empty() && !id) {
    const shell::DownloadId next = downloads->waiting_for_dialog.front();
    downloads->waiting_for_dialog.pop_front();
    if (auto it = downloads->records.find(next); it != downloads->records.end()) {
      id = next;
      proposed = it->second.proposed;
    }
  }
  if (!id) return;
  downloads->in_dialog = id;
  std::optional<std::filesystem::path> start_folder;
  if (std::filesystem::path parent = proposed.parent_path(); !parent.empty()) {
    start_folder = std::move(parent);
  }
  std::weak_ptr<Downloads> weak = downloads;
  app.save_dialog(
      MAIN_WINDOW_LABEL, std::move(start_folder), download_file_name(proposed),
      [&app, weak, id = *id](shell::Result<std::optional<std::filesystem::path>> answer) {
        if (auto alive = weak.lock()) on_dialog_answer(app, alive, id, answer);
      });
}

void on_requested(shell::App& app, const std::shared_ptr<Downloads>& downloads,
                  const shell::DownloadRequested& request) {
  if (!downloads->setup.temporary_folder) {
    diagnostic(MOVE_FAILED, downloads->setup.temporary_folder.error().message);
    request.reply->refuse();
    return;
  }
  downloads->records[request.id] =
      DownloadRecord{request.url, request.proposed, request.reply, std::nullopt, std::nullopt};
  downloads->waiting_for_dialog.push_back(request.id);
  show_next_dialog(app, downloads);
}

void on_finished(shell::App& app, const std::shared_ptr<Downloads>& downloads,
                 const shell::DownloadFinished& finished) {
  std::optional<DownloadRecord> record;
  if (auto it = downloads->records.find(finished.id); it != downloads->records.end()) {
    record = std::move(it->second);
    downloads->records.erase(it);
  }
  if (!record) {
    // Not one of ours: shown when it worked, never moved or deleted.
    if (finished.success && finished.path) reveal(app, *finished.path);
    return;
  }
  if (!record->chosen_path) return;  // ended before the user answered: nothing was written

  const std::filesystem::path source = finished.path.value_or(*record->temporary_path);
  const DownloadVerdict verdict = judge_finished_download(finished);
  if (verdict.kind != DownloadVerdict::Kind::complete) {
    // Best effort: what cannot be removed now goes with the sweep at the next start.
    downloads->setup.files->remove(source);
    if (source != *record->temporary_path) downloads->setup.files->remove(*record->temporary_path);
    if (verdict.kind == DownloadVerdict::Kind::failed) diagnostic(MOVE_FAILED, verdict.reason);
    return;
  }

  // Placement may copy gigabytes: off the main thread; the reveal comes back to it.
  const std::filesystem::path chosen = *record->chosen_path;
  const std::string staging = temporary_download_name(downloads->setup.clock(), chosen);
  FileOperations* files = downloads->setup.files;
  std::optional<std::filesystem::path> private_folder;
  if (downloads->setup.temporary_folder) private_folder = *downloads->setup.temporary_folder;
  shell::App* app_ptr = &app;  // used only from the event loop, where the App is alive
  downloads->setup.run_in_background(
      [post = app.main_thread_poster(), app_ptr, files, source, chosen, staging, private_folder] {
        shell::Result<> placed = place_download(*files, source, chosen, staging, private_folder);
        post([app_ptr, chosen, placed = std::move(placed)] {
          if (placed) {
            reveal(*app_ptr, chosen);
          } else {
            // The file stays in the private folder; the chosen path is as it was.
            diagnostic(MOVE_FAILED, placed.error().message);
          }
        });
      });
}

}  // namespace

DownloadVerdict judge_finished_download(const shell::DownloadFinished& finished) {
  using Kind = DownloadVerdict::Kind;
  if (finished.cancelled) return {Kind::cancelled, {}};
  if (!finished.success) {
    return {Kind::failed, finished.error.empty() ? "indirme basarisiz" : finished.error};
  }
  // The backend may not notice a connection closed early: the announced length tells.
  if (finished.bytes.announced && finished.bytes.received < *finished.bytes.announced) {
    return {Kind::failed, "indirme eksik kaldi (" + std::to_string(finished.bytes.received) +
                              " / " + std::to_string(*finished.bytes.announced) + " bayt)"};
  }
  return {Kind::complete, {}};
}

BackgroundWorkers::~BackgroundWorkers() {
  for (Worker& worker : workers_) {
    if (worker.thread.joinable()) worker.thread.join();
  }
}

void BackgroundWorkers::run(std::function<void()> work) {
  // Threads that have ended are joined here, so the list does not grow.
  std::erase_if(workers_, [](Worker& worker) {
    if (!worker.done->load()) return false;
    worker.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([work = std::move(work), done] {
    try {
      work();
    } catch (...) {  // out of memory at worst: the download stays where it was
    }
    done->store(true);
  });
  workers_.push_back(Worker{std::move(thread), std::move(done)});
}

Downloads::Downloads(Setup s) : setup(std::move(s)) {
  if (!setup.run_in_background) {
    setup.run_in_background = [this](std::function<void()> work) { workers.run(std::move(work)); };
  }
  if (!setup.clock) setup.clock = now_nanoseconds;
}

void handle_download_event(shell::App& app, const std::shared_ptr<Downloads>& downloads,
                           const shell::DownloadEvent& event) {
  if (const auto* request = std::get_if<shell::DownloadRequested>(&event)) {
    on_requested(app, downloads, *request);
  } else {
    on_finished(app, downloads, std::get<shell::DownloadFinished>(event));
  }
}

}  // namespace halvora::desktop
