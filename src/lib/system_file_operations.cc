// The downloads' file operations on the real file system (POSIX).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <halvora/base/private_folder.h>
#include <halvora/desktop/downloads_files.h>
#include <cerrno>
#include <cstdlib>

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

  std::error_code copy_into_place(const std::filesystem::path& from,
                                  const std::filesystem::path& staging,
                                  const std::filesystem::path& target) override {
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return last_error();
    struct stat info = {};
    if (::fstat(in.fd, &info) != 0) return last_error();
    // Owner-only until it holds the target's name: the folder the user chose may be open to
    // others. The source's permission bits are given through the descriptor, never by path,
    // which someone else could have turned into a link by then.
    Descriptor out(::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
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
    // fsync() reports the write errors a file system delays (NFS) that close() would
    // otherwise report: once it succeeded, the copy is whole and may replace the target.
    if (::fsync(out.fd) != 0) return last_error();
    if (::rename(staging.c_str(), target.c_str()) != 0) {
      // Removed here, whatever the error: EEXIST would tell the caller it is someone else's.
      const std::error_code error = last_error();
      ::unlink(staging.c_str());
      return error;
    }
    // In place: a mode that cannot be given leaves the file the user's alone, not lost.
    ::fchmod(out.fd, info.st_mode & 07777);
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

  std::filesystem::path temporary_folder() override {
    std::error_code ec;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (ec) return "/tmp";
    return temporary;
  }

  bool is_private_folder(const std::filesystem::path& folder) override {
    return base::is_private_folder(folder);
  }

  // The downloads' folder is emptied at start and may sit in the shared temporary
  // directory, where anyone can make a folder of its name first: following a link there
  // would empty what it points to, and tightening a folder others could enter would keep
  // what they put in it. Refused, a fresh folder is made instead.
  std::optional<std::filesystem::path> own_folder(const std::filesystem::path& folder) override {
    return base::private_folder(folder, base::FoundFolder::refuse);
  }

  std::expected<std::filesystem::path, std::error_code> make_fresh_folder(
      const std::filesystem::path& pattern) override {
    std::string name = pattern.string();
    if (::mkdtemp(name.data()) == nullptr) return std::unexpected(last_error());
    return std::filesystem::path(name);
  }

  bool lock_until_exit(const std::filesystem::path& file) override {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    // The descriptor stays open, and the lock held, until the process ends.
    return true;
  }

  std::vector<std::filesystem::path> entries(const std::filesystem::path& folder) override {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      found.push_back(it->path());
    }
    return found;
  }

  std::error_code remove_all(const std::filesystem::path& path) override {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return ec;
  }

  std::optional<std::string> read_start(const std::filesystem::path& file,
                                        std::size_t limit) override {
    Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.fd < 0) return std::nullopt;
    std::string text(limit, '\0');
    const ssize_t got = ::read(in.fd, text.data(), text.size());
    if (got <= 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    return text;
  }

  bool is_own_file(const std::filesystem::path& path) override {
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
  }
};

}  // namespace

FileOperations& system_file_operations() {
  // Never destroyed: a copy may still run on its thread while the process exits.
  static auto* instance = new SystemFileOperations;
  return *instance;
}

}  // namespace halvora::desktop
