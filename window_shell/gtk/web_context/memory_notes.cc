/*
 * Names, finds and clears the empty files that mark pages ended for want of memory. The folder is
 * prepared and swept once, on first use. The prefix and the later lookup both build on it, so
 * their paths agree.
 */
#include "web_context/memory_notes.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include <halvora/base/private_folder.h>

namespace halvora::shell::gtk {
namespace {

std::string own_prefix() { return std::to_string(::getpid()) + "-"; }

}  // namespace

void sweep_memory_notes_of_ended_processes(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::size_t dash = name.find('-');
    if (dash == std::string::npos) continue;
    pid_t pid = 0;
    const char* digits_end = name.data() + dash;
    // Kill takes zero and negative ids as process groups. "412-7" gives 412; "-7" or an
    // overflowing number leaves pid at 0 and is skipped.
    if (std::from_chars(name.data(), digits_end, pid).ptr != digits_end || pid <= 0) continue;
    // Signal 0 only probes; EPERM means the process exists, so its note stays.
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
      // Kept apart from ec, where a failed removal would end the loop.
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

const std::optional<std::filesystem::path>& memory_notes_folder() {
  static const std::optional<std::filesystem::path> folder = [] {
    auto made = base::private_folder(
        std::filesystem::path(g_get_user_runtime_dir()) / "halvora-desktop" / "bellek",
        base::FoundFolder::tighten);
    if (made) sweep_memory_notes_of_ended_processes(*made);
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
  // Removing the file is also the test, so each note counts once.
  return ::unlink(note.c_str()) == 0;
}

}  // namespace halvora::shell::gtk
