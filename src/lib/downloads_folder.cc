// Where temporary download files live, and their names.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <halvora/desktop/downloads_files.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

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

// A folder that only the running user can enter: ours, a real directory, mode 0700.
bool is_private_folder(const std::filesystem::path& folder) {
  struct stat info = {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

// `folder`, made if missing; nullopt when it exists but is not private.
std::optional<std::filesystem::path> own_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!is_private_folder(folder)) return std::nullopt;
  return folder;
}

// Removes the partial copy that the note `note` names: only a regular file (never what a
// link points to) whose name is one of our staging names.
void remove_noted_copy(const std::filesystem::path& note) {
  const int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  std::string text(MAX_NOTE_BYTES, '\0');
  const ssize_t got = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (got <= 0) return;
  text.resize(static_cast<std::size_t>(got));
  const std::filesystem::path staging(text);
  struct stat info = {};
  if (!staging.is_absolute() || !staging.filename().string().starts_with(TEMPORARY_PREFIX) ||
      ::lstat(staging.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid()) {
    return;
  }
  ::unlink(staging.c_str());
}

// Deletes what an earlier run left in the folder (a download cut short by the end of the
// process, a file that could not be placed, and the partial copies beside chosen paths
// that its notes name), unless another process of the user uses the folder right now:
// each process holds a lock on LOCK_NAME for as long as it runs.
void remove_leftovers(const std::filesystem::path& folder) {
  const std::filesystem::path lock = folder / LOCK_NAME;
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);  // in use by a running shell: its files are not stale
    return;
  }
  // The descriptor stays open, and the lock held, until the process ends.
  std::error_code ignored;
  for (std::filesystem::directory_iterator it(folder, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    if (it->path().filename() == LOCK_NAME) continue;
    if (it->path().filename().string().starts_with(COPY_NOTE_PREFIX)) {
      remove_noted_copy(it->path());
    }
    std::error_code each;
    std::filesystem::remove_all(it->path(), each);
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
    const std::optional<std::filesystem::path>& cache_folder) {
  std::optional<std::filesystem::path> folder;
  if (cache_folder && cache_folder->is_absolute() && is_private_folder(*cache_folder)) {
    folder = own_folder(*cache_folder / "indirmeler");
  }
  std::error_code ec;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
  if (ec) temporary = "/tmp";
  if (!folder) {
    folder = own_folder(temporary / ("hv-indirme-" + std::to_string(::geteuid())));
  }
  if (!folder) {
    // The fixed name is taken by someone else: a fresh folder of our own.
    std::string pattern = (temporary / "hv-indirme-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return shell::fail(std::string("no private folder for downloads: ") + std::strerror(errno));
    }
    return std::filesystem::path(pattern);
  }
  remove_leftovers(*folder);
  return *folder;
}

}  // namespace halvora::desktop
