#include <halvora/base/private_folder.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace halvora {
namespace {

// A directory itself (not a link) that belongs to the running user.
bool is_own_directory(const std::filesystem::path& folder, struct stat& info) {
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

bool is_private_folder(const std::filesystem::path& folder) {
  struct stat info = {};
  return is_own_directory(folder, info) && (info.st_mode & 0777) == 0700;
}

std::optional<std::filesystem::path> make_private_folder(const std::filesystem::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return std::nullopt;
  std::filesystem::path made;
  for (const std::filesystem::path& part : folder) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  }
  struct stat info = {};
  if (!is_own_directory(folder, info) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::nullopt;
  }
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  return folder;
}

}  // namespace halvora
