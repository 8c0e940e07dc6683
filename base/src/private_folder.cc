#include <halvora/base/private_folder.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace halvora::base {
namespace {

constexpr mode_t PRIVATE = 0700;

bool is_own_directory(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool lets_no_one_else_in(mode_t mode) { return (mode & 0777) == PRIVATE; }

// Each missing part of `folder` made with mode 0700; a part that exists must be a folder or
// a link to one.
bool make_with_parents(const std::filesystem::path& folder) {
  std::filesystem::path made;
  for (const std::filesystem::path& part : folder) {
    made /= part;
    if (made == folder.root_path()) continue;
    struct stat info = {};
    if (::stat(made.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return false;
      continue;
    }
    if (::mkdir(made.c_str(), PRIVATE) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

bool is_private_folder(const std::filesystem::path& folder) {
  struct stat info = {};
  return ::lstat(folder.c_str(), &info) == 0 && is_own_directory(info) &&
         lets_no_one_else_in(info.st_mode);
}

std::optional<std::filesystem::path> private_folder(const std::filesystem::path& folder,
                                                    FoundFolder found) {
  const bool tighten = found == FoundFolder::tighten;
  if (tighten) {
    if (!folder.is_absolute() || !make_with_parents(folder)) return std::nullopt;
  } else if (::mkdir(folder.c_str(), PRIVATE) != 0 && errno != EEXIST) {
    return std::nullopt;
  }
  struct stat info = {};
  const int looked = tighten ? ::stat(folder.c_str(), &info) : ::lstat(folder.c_str(), &info);
  if (looked != 0 || !is_own_directory(info)) return std::nullopt;
  // Refusing takes any folder no one else may enter as it is; tightening leaves exactly 0700
  // (a set-group-id bit inherited from the parent goes too).
  if (!tighten) return lets_no_one_else_in(info.st_mode) ? std::optional(folder) : std::nullopt;
  if ((info.st_mode & 07777) != PRIVATE && ::chmod(folder.c_str(), PRIVATE) != 0) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace halvora::base
