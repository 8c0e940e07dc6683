// Where temporary download files live, and their names.
#include <unistd.h>

#include <halvora/desktop/downloads_files.h>
#include <string_view>

#include "downloads_utf8.h"

namespace halvora::desktop {
namespace {

constexpr std::string_view TEMPORARY_PREFIX = "hv-indirme-";
constexpr std::string_view FALLBACK_NAME = "indirme";
constexpr const char* LOCK_NAME = ".kilit";
// Notes of copies under way: "kopya-" + the staging file's name, holding its whole path.
constexpr std::string_view COPY_NOTE_PREFIX = "kopya-";
constexpr std::size_t MAX_NOTE_BYTES = 4096;
// An extension longer than this is not worth keeping when a name must be shortened.
constexpr std::size_t MAX_KEPT_EXTENSION_BYTES = 32;

// `name` cut to at most `limit` bytes at a character boundary, its extension kept.
std::string shorten(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::string extension;
  if (const std::size_t dot = name.rfind('.');
      dot != std::string::npos && dot > 0 && name.size() - dot <= MAX_KEPT_EXTENSION_BYTES) {
    extension = name.substr(dot);
  }
  const std::string_view stem(name.data(), name.size() - extension.size());
  return std::string(utf8_prefix(stem, limit - extension.size())) + extension;
}

// Removes the partial copy that the note `note` names: only a regular file (never what a
// link points to) whose name is one of our staging names.
void remove_noted_copy(FileOperations& files, const std::filesystem::path& note) {
  const std::optional<std::string> text = files.read_start(note, MAX_NOTE_BYTES);
  if (!text) return;
  const std::filesystem::path staging(*text);
  if (!staging.is_absolute() || !staging.filename().string().starts_with(TEMPORARY_PREFIX) ||
      !files.is_own_file(staging)) {
    return;
  }
  files.remove(staging);
}

// Deletes what an earlier run left in the folder (a download cut short by the end of the
// process, a file that could not be placed, and the partial copies beside chosen paths
// that its notes name), unless another process of the user uses the folder right now:
// each process holds a lock on LOCK_NAME for as long as it runs.
void remove_leftovers(FileOperations& files, const std::filesystem::path& folder) {
  // In use by a running shell (its files are not stale), or no lock to be had.
  if (!files.lock_until_exit(folder / LOCK_NAME)) return;
  for (const std::filesystem::path& entry : files.entries(folder)) {
    if (entry.filename() == LOCK_NAME) continue;
    if (entry.filename().string().starts_with(COPY_NOTE_PREFIX)) remove_noted_copy(files, entry);
    files.remove_all(entry);  // what cannot go now is tried again at the next start
  }
}

}  // namespace

std::optional<std::string> download_file_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

std::string temporary_download_name(std::int64_t nanoseconds_since_epoch,
                                    const std::filesystem::path& chosen) {
  std::string name = std::string(TEMPORARY_PREFIX) +
                     std::to_string(nanoseconds_since_epoch < 0 ? 0 : nanoseconds_since_epoch) +
                     "-";
  const std::size_t room = MAX_FILE_NAME_BYTES - BACKEND_SUFFIX_RESERVE - name.size();
  return name + shorten(download_file_name(chosen).value_or(std::string(FALLBACK_NAME)), room);
}

CopyNote::CopyNote(FileOperations& files,
                   const std::optional<std::filesystem::path>& private_folder,
                   const std::filesystem::path& staging)
    : files_(files) {
  if (!private_folder) return;
  std::filesystem::path note =
      *private_folder / (std::string(COPY_NOTE_PREFIX) + staging.filename().string());
  if (!files_.write_new(note, staging.string())) note_ = std::move(note);
}

CopyNote::~CopyNote() {
  if (note_) files_.remove(*note_);
}

shell::Result<std::filesystem::path> prepare_private_download_folder(
    FileOperations& files, const std::optional<std::filesystem::path>& cache_folder) {
  std::optional<std::filesystem::path> folder;
  if (cache_folder && cache_folder->is_absolute() && files.is_private_folder(*cache_folder)) {
    folder = files.own_folder(*cache_folder / "indirmeler");
  }
  const std::filesystem::path temporary = files.temporary_folder();
  if (!folder) {
    folder =
        files.own_folder(temporary / (std::string(TEMPORARY_PREFIX) + std::to_string(::geteuid())));
  }
  if (!folder) {
    // The fixed name is taken by someone else: a fresh folder of our own.
    auto fresh = files.make_fresh_folder(temporary / (std::string(TEMPORARY_PREFIX) + "XXXXXX"));
    if (!fresh) return shell::fail("no private folder for downloads: " + fresh.error().message());
    return *fresh;
  }
  remove_leftovers(files, *folder);
  return *folder;
}

}  // namespace halvora::desktop
