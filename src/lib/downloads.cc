#include <halvora/desktop/downloads.h>

#include <chrono>
#include <optional>
#include <system_error>
#include <utility>

#include <halvora/base/diagnostics.h>

namespace halvora::desktop {
namespace {

constexpr std::string_view MOVE_FAILED = "Indirilen dosya secilen yere tasinamadi: ";
constexpr std::string_view REVEAL_FAILED = "Indirilen dosya Finder'da gosterilemedi: ";

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;  // truncated sequence
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    const char32_t min_for_length[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min_for_length[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// The file name of `path` when it has one that is valid text.
std::optional<std::string> text_file_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

std::int64_t now_nanoseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return count < 0 ? 0 : count;
}

void reveal(shell::App& app, const std::filesystem::path& file) {
  if (auto shown = app.opener().reveal_item(file); !shown) {
    diagnostic(REVEAL_FAILED, shown.error().message);
  }
}

bool on_requested(shell::App& app, PendingDownloads& pending, shell::DownloadRequested& request) {
  std::optional<std::filesystem::path> start_folder;
  if (std::filesystem::path parent = request.destination.parent_path(); !parent.empty()) {
    start_folder = std::move(parent);
  }
  auto chosen = app.save_dialog(std::move(start_folder), text_file_name(request.destination));
  if (!chosen || !*chosen) return false;  // cancelled (or no dialog): refused silently

  std::error_code ec;
  std::filesystem::path temporary_folder = std::filesystem::temp_directory_path(ec);
  if (ec) temporary_folder = "/tmp";
  const std::filesystem::path temporary =
      temporary_folder / temporary_download_name(now_nanoseconds(), **chosen);
  request.destination = temporary;
  {
    std::lock_guard lock(pending.mutex);
    // An entry still pending under the same URL is replaced (its record only).
    pending.entries.insert_or_assign(request.url, PendingDownload{temporary, **chosen});
  }
  return true;
}

void on_finished(shell::App& app, PendingDownloads& pending,
                 const shell::DownloadFinished& finished) {
  std::optional<PendingDownload> entry;
  {
    std::lock_guard lock(pending.mutex);
    if (auto it = pending.entries.find(finished.url); it != pending.entries.end()) {
      entry = std::move(it->second);
      pending.entries.erase(it);
    }
  }
  if (!entry) {
    if (finished.success && finished.path) reveal(app, *finished.path);
    return;
  }

  const std::filesystem::path source = finished.path.value_or(entry->temporary_path);
  std::error_code ignored;
  if (!finished.success) {
    std::filesystem::remove(source, ignored);
    return;
  }
  if (source != entry->chosen_path) {
    std::error_code rename_error;
    std::filesystem::rename(source, entry->chosen_path, rename_error);
    if (rename_error) {
      // Another volume, most likely: copy contents and permission bits, then delete.
      std::error_code copy_error;
      std::filesystem::copy_file(source, entry->chosen_path,
                                 std::filesystem::copy_options::overwrite_existing, copy_error);
      if (copy_error) {
        diagnostic(MOVE_FAILED, copy_error.message());
        return;
      }
      std::filesystem::remove(source, ignored);
    }
  }
  reveal(app, entry->chosen_path);
}

}  // namespace

std::string temporary_download_name(std::int64_t nanoseconds_since_epoch,
                                    const std::filesystem::path& chosen) {
  return "hv-indirme-" + std::to_string(nanoseconds_since_epoch < 0 ? 0 : nanoseconds_since_epoch) +
         "-" + text_file_name(chosen).value_or("indirme");
}

bool handle_download_event(shell::App& app, PendingDownloads& pending, shell::WebView&,
                           shell::DownloadEvent& event) {
  if (auto* request = std::get_if<shell::DownloadRequested>(&event)) {
    return on_requested(app, pending, *request);
  }
  on_finished(app, pending, std::get<shell::DownloadFinished>(event));
  return true;
}

}  // namespace halvora::desktop
