// Placing a finished download at the chosen path without ever leaving a partial file there.
#include <halvora/desktop/downloads_files.h>

namespace halvora::desktop {

shell::Result<> place_download(FileOperations& files, const std::filesystem::path& source,
                               const std::filesystem::path& target, const std::string& staging_name,
                               const std::optional<std::filesystem::path>& private_folder) {
  if (!files.rename(source, target)) return {};

  // Another file system, most likely: build the whole file beside the target first.
  const std::filesystem::path staging = target.parent_path() / staging_name;
  const CopyNote note(files, private_folder, staging);
  if (std::error_code copied = files.copy_into_place(source, staging, target)) {
    // A file that was there already is someone else's: only our own partial copy goes.
    if (copied != std::errc::file_exists) files.remove(staging);
    return std::unexpected(shell::Error{copied.message()});
  }
  files.sync_folder(target.parent_path());
  files.remove(source);  // the chosen path holds the file already: an error is ignored
  return {};
}

}  // namespace halvora::desktop
