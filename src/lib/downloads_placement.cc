// Placing a finished download at the chosen path without ever leaving a partial file there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <halvora/desktop/downloads_files.h>
#include <cerrno>

namespace halvora::desktop {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int d) : fd(d) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

class SystemFileOperations final : public FileOperations {
 public:
  std::error_code rename(const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code copy_new_synced(const std::filesystem::path& from,
                                  const std::filesystem::path& to) override {
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return last_error();
    struct stat info = {};
    if (::fstat(in.fd, &info) != 0) return last_error();
    // Owner-only until complete; the source's permission bits are applied at the end.
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0) return last_error();
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      if (got == 0) break;
      for (ssize_t written = 0; written < got;) {
        const ssize_t put = ::write(out.fd, buffer + written, static_cast<size_t>(got - written));
        if (put < 0) {
          if (errno == EINTR) continue;
          return last_error();
        }
        written += put;
      }
    }
    if (::fchmod(out.fd, info.st_mode & 07777) != 0) return last_error();
    if (::fsync(out.fd) != 0) return last_error();
    const int fd = out.fd;
    out.fd = -1;
    // close() may report a delayed write error (NFS): it counts.
    if (::close(fd) != 0) return last_error();
    return {};
  }

  std::error_code remove(const std::filesystem::path& file) override {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return last_error();
    return {};
  }

  bool exists(const std::filesystem::path& path) override {
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0;
  }

  std::error_code write_new(const std::filesystem::path& file, std::string_view text) override {
    Descriptor out(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.fd < 0) return last_error();
    const ssize_t put = ::write(out.fd, text.data(), text.size());
    if (put == static_cast<ssize_t>(text.size())) return {};
    const std::error_code error =
        put < 0 ? last_error() : std::make_error_code(std::errc::io_error);
    ::unlink(file.c_str());
    return error;
  }

  // Not every file system lets a directory be opened for this.
  void sync_folder(const std::filesystem::path& folder) override {
    Descriptor dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) ::fsync(dir.fd);
  }
};

}  // namespace

FileOperations& system_file_operations() {
  // Never destroyed: a copy may still run on its thread while the process exits.
  static auto* instance = new SystemFileOperations;
  return *instance;
}

shell::Result<> place_download(FileOperations& files, const std::filesystem::path& source,
                               const std::filesystem::path& target, const std::string& staging_name,
                               const std::optional<std::filesystem::path>& private_folder) {
  if (!files.rename(source, target)) return {};

  // Another file system, most likely: build the whole file beside the target first.
  const std::filesystem::path staging = target.parent_path() / staging_name;
  const CopyNote note(files, private_folder, staging);
  if (std::error_code copied = files.copy_new_synced(source, staging)) {
    // A file that was there already is someone else's: only our own partial copy goes.
    if (copied != std::errc::file_exists) files.remove(staging);
    return std::unexpected(shell::Error{copied.message()});
  }
  if (std::error_code renamed = files.rename(staging, target)) {
    files.remove(staging);
    return std::unexpected(shell::Error{renamed.message()});
  }
  files.sync_folder(target.parent_path());
  files.remove(source);  // the chosen path holds the file already: an error is ignored
  return {};
}

}  // namespace halvora::desktop
