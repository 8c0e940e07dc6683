#include "web_context/memory_notes.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <halvora/base/private_folder.h>

namespace halvora::shell::gtk {
namespace {

std::string own_prefix() { return std::to_string(::getpid()) + "-"; }

// A note's writer is gone once the process its name starts with is: a window process that
// ended between a note and its reading left it.
void sweep_notes_of_ended_processes(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::size_t dash = name.find('-');
    if (dash == std::string::npos || dash == 0) continue;
    pid_t pid = 0;
    try {
      pid = static_cast<pid_t>(std::stol(name.substr(0, dash)));
    } catch (...) {
      continue;
    }
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

}  // namespace

const std::optional<std::filesystem::path>& memory_notes_folder() {
  static const std::optional<std::filesystem::path> folder = [] {
    auto made = base::private_folder(
        std::filesystem::path(g_get_user_runtime_dir()) / "halvora-desktop" / "bellek",
        base::FoundFolder::tighten);
    if (made) sweep_notes_of_ended_processes(*made);
    return made;
  }();
  return folder;
}

std::string memory_note_prefix() {
  const auto& folder = memory_notes_folder();
  return folder ? (*folder / own_prefix()).string() : std::string();
}

bool take_memory_note(guint64 page_id) {
  const std::string prefix = memory_note_prefix();
  if (prefix.empty()) return false;
  const std::string note = prefix + std::to_string(page_id);
  return ::unlink(note.c_str()) == 0;
}

}  // namespace halvora::shell::gtk
