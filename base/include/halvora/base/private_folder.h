#pragma once
// Folders only the running user can enter: where the web view keeps this program's data and
// cache, and where downloads wait to be put in place. One rule for both, with the one
// difference between them chosen by the caller: what becomes of what is found at the path.

#include <filesystem>
#include <optional>

namespace halvora::base {

enum class FoundFolder {
  // Taken as the user's own: for a folder in a place only the user and their programs write
  // to, whose contents are worth keeping. The folder is made with its missing parents (each
  // mode 0700, as the XDG rules ask) and reached through the user's links; a folder of the
  // user with any other mode (open to others, as an earlier version or a umask of 002 left
  // it) is set to exactly 0700 in place, its contents kept. Parents are made from the root
  // only: a relative path is refused, as they would land wherever the program was started.
  tighten,
  // Taken only as this rule makes it: for a folder that may sit in a place others write to,
  // or whose contents the caller deletes. Only the folder itself is made (its parent must
  // exist, and a relative path is the caller's, taken from the working folder); what is
  // there already is used only when it is private already (is_private_folder), and is
  // otherwise refused and left as it is — a link, or a folder others may enter, may have
  // been put there by someone else.
  refuse,
};

// Whether `folder` is a directory itself (not a link), of the running user, whose
// permission bits let no one else in (0700; the set-group-id and sticky bits, which a
// folder inherits from its parent, open it to no one).
bool is_private_folder(const std::filesystem::path& folder);

// `folder` as a private folder of the running user, made so as `found` says; nullopt when it
// cannot be had: something not a directory there, another user's folder, what `found`
// refuses, or a failure.
std::optional<std::filesystem::path> private_folder(const std::filesystem::path& folder,
                                                    FoundFolder found);

}  // namespace halvora::base
