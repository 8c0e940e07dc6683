#pragma once
// The files of a download: the private folder its temporary file lives in, the temporary
// file's name, and the placement of the finished file at the path the user chose.
//
// Placement never leaves a partial file where the user asked for one: on the same file
// system the file is renamed into place; across file systems it is copied into a new file
// beside the target, flushed to disk and then renamed over the target, so the target is
// either the old file or the complete new one.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <halvora/window_shell/result.h>

namespace halvora::desktop {

// The file-system operations of the downloads, from the private folder made at start and
// the choice of a temporary file to the placement: the seam through which tests inject
// faults. Every operation may be called on any thread.
class FileOperations {
 public:
  virtual ~FileOperations() = default;
  // rename(2): atomic, replaces `to`; fails with EXDEV across file systems.
  virtual std::error_code rename(const std::filesystem::path& from,
                                 const std::filesystem::path& to) = 0;
  // Creates `staging`, which must not exist (EEXIST otherwise, and `staging` is not
  // touched), readable by the user alone, as a copy of `from`'s contents; flushes it to
  // disk, renames it over `target` and only then gives it `from`'s permission bits, so that
  // no one else can read the copy under its temporary name. On any other failure `staging`
  // may hold part of the contents (the caller removes it) and `target` is as it was.
  virtual std::error_code copy_into_place(const std::filesystem::path& from,
                                          const std::filesystem::path& staging,
                                          const std::filesystem::path& target) = 0;
  // Removes a file; a missing file is no error.
  virtual std::error_code remove(const std::filesystem::path& file) = 0;
  // Whether anything (a link too, whatever it points to) is known to be at `path`.
  virtual bool exists(const std::filesystem::path& path) = 0;
  // Creates `file`, which must not exist (a link there counts), readable by the user alone,
  // holding `text`. On a failure after creating it, `file` is removed again.
  virtual std::error_code write_new(const std::filesystem::path& file, std::string_view text) = 0;
  // Flushes the entries of `folder` (a rename into it) to disk; best effort.
  virtual void sync_folder(const std::filesystem::path& folder) = 0;

  // The private folder at start.
  // The system's temporary directory ($TMPDIR when it names a directory); /tmp when there
  // is none.
  virtual std::filesystem::path temporary_folder() = 0;
  // Whether `folder` is a directory itself (not a link), of the running user, that no one
  // else may enter (permission bits 0700).
  virtual bool is_private_folder(const std::filesystem::path& folder) = 0;
  // `folder`, made with mode 0700 when missing (its parent must exist); nullopt when what
  // is there is not a private folder of the user (see is_private_folder): it is then left
  // as it is.
  virtual std::optional<std::filesystem::path> own_folder(const std::filesystem::path& folder) = 0;
  // A new folder with mode 0700 named after `pattern`, whose name ends in "XXXXXX", with
  // those six characters made unique (mkdtemp(3)).
  virtual std::expected<std::filesystem::path, std::error_code> make_fresh_folder(
      const std::filesystem::path& pattern) = 0;
  // Creates `file` (readable by the user alone) unless it exists, and takes an exclusive
  // lock on it that the process holds until it ends. False when another process holds it,
  // when `file` is a link, or on a failure.
  virtual bool lock_until_exit(const std::filesystem::path& file) = 0;
  // What `folder` holds (the entries read before an error, none when it cannot be read).
  virtual std::vector<std::filesystem::path> entries(const std::filesystem::path& folder) = 0;
  // Removes `path` and, when it is a folder, everything beneath it (a link itself, never
  // what it points to); a missing path is no error.
  virtual std::error_code remove_all(const std::filesystem::path& path) = 0;
  // Up to `limit` bytes from the start of `file`, never through a link; nullopt when it
  // cannot be read or is empty.
  virtual std::optional<std::string> read_start(const std::filesystem::path& file,
                                                std::size_t limit) = 0;
  // Whether `path` is a regular file itself (not a link) of the running user.
  virtual bool is_own_file(const std::filesystem::path& path) = 0;
};

// The real file system (POSIX).
FileOperations& system_file_operations();

// A note in the private folder, for as long as it lives, that a copy into `staging` (a
// file named "hv-indirme-…" beside a chosen path) is under way: the sweep at the next start
// removes the partial copy a process that ended during the copy left behind. Best effort:
// a note that cannot be written only loses that clean-up.
class CopyNote {
 public:
  CopyNote(FileOperations& files, const std::optional<std::filesystem::path>& private_folder,
           const std::filesystem::path& staging);
  ~CopyNote();
  CopyNote(const CopyNote&) = delete;
  CopyNote& operator=(const CopyNote&) = delete;

 private:
  FileOperations& files_;
  std::optional<std::filesystem::path> note_;
};

// Puts the finished download `source` at `target`. Rename first; when that fails, copy
// into a new file in the target's folder named `staging_name`, flush it, rename it over
// the target and delete the source (an error there is ignored). On any failure the
// staging file is removed, an existing target is left as it was, the source stays, and
// the error is returned (the copy's or the final rename's; a failed first rename alone is
// not reported). With `private_folder`, a copy is noted there while it runs, so that a
// partial copy left by a process that ended meanwhile is removed at the next start (see
// prepare_private_download_folder). Blocking: run it off the main thread.
shell::Result<> place_download(FileOperations& files, const std::filesystem::path& source,
                               const std::filesystem::path& target, const std::string& staging_name,
                               const std::optional<std::filesystem::path>& private_folder = {});

// The file name of `path` when it has one that is valid UTF-8 text.
std::optional<std::string> download_file_name(const std::filesystem::path& path);

// The longest file name most file systems take (NAME_MAX).
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;
// What the web view may add to the name it writes to (WebKit: ".wkdownload").
inline constexpr std::size_t BACKEND_SUFFIX_RESERVE = 16;

// "hv-indirme-<nanoseconds since the epoch>-<file name of the chosen path>", or
// "…-indirme" when the chosen path has no file name that is valid text. A file name too
// long to fit in MAX_FILE_NAME_BYTES with BACKEND_SUFFIX_RESERVE to spare is shortened at
// a UTF-8 character boundary, keeping its extension (the part from the last dot) when the
// extension is short, so that every name the user can choose gives a usable temporary file.
std::string temporary_download_name(std::int64_t nanoseconds_since_epoch,
                                    const std::filesystem::path& chosen);

// The private folder for temporary download files, made for the running user with mode
// 0700: "<cache_folder>/indirmeler" when the window shell has a private cache folder (on
// the home file system on a usual desktop, so that a download saved into the home folder
// is put in place by a rename, and never in memory as a tmpfs runtime folder would be),
// otherwise "hv-indirme-<uid>" in the temporary directory. A folder of that name that is
// not a directory owned by the user with mode 0700 is not used: a fresh private folder is
// made under the temporary directory instead. Entries left in it by an earlier run are
// deleted, and so are the partial copies beside chosen paths that its notes name, unless
// another running process of the user holds the folder's lock file (".kilit"); the
// calling process takes that lock and keeps it until it ends.
// Errors when no private folder can be had. Blocking, but brief: run at start.
shell::Result<std::filesystem::path> prepare_private_download_folder(
    FileOperations& files, const std::optional<std::filesystem::path>& cache_folder);

}  // namespace halvora::desktop
