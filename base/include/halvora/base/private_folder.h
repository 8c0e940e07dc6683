#pragma once
// Folders only the running user can enter: where the web views keep this program's data
// and cache, and where downloads wait to be put in place.

#include <filesystem>
#include <optional>

namespace halvora {

// Whether `folder` is private already: a directory itself (not a link to one), owned by
// the running user, with mode 0700.
bool is_private_folder(const std::filesystem::path& folder);

// `folder`, absolute, made private: created with mode 0700 when missing (missing parents
// too, with 0700, as the XDG rules ask); an existing one that others can read or enter but
// not write into (as an earlier version may have left it) is tightened to 0700 in place,
// its contents kept. Refused (nullopt): a relative path, something not a directory, a link,
// another user's folder, a folder others can write into (anything could have been put in
// it), or a failure.
std::optional<std::filesystem::path> make_private_folder(const std::filesystem::path& folder);

}  // namespace halvora
