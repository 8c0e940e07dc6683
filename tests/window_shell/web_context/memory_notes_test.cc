// The notes a web process leaves when it ends itself for want of memory.
#include "web_context/memory_notes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace halvora::shell::gtk {
namespace {

namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("hv-memory-notes-test-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The id of a process that has just ended (and been reaped).
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(MemoryNotes, APageIsToldOnceAndOnlyByItsOwnNote) {
  // Each test runs in a process of its own: the runtime folder is read first here.
  const fs::path runtime = fresh_folder("runtime");
  ASSERT_TRUE(g_setenv("XDG_RUNTIME_DIR", runtime.c_str(), TRUE));
  const auto& folder = memory_notes_folder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, runtime / "halvora-desktop" / "bellek");
  struct stat info = {};
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const std::string prefix = memory_note_prefix();
  EXPECT_EQ(prefix, (*folder / (std::to_string(::getpid()) + "-")).string());
  std::ofstream(prefix + "42").flush();
  EXPECT_FALSE(take_memory_note(41));
  EXPECT_FALSE(take_memory_note(4));
  EXPECT_TRUE(take_memory_note(42));
  EXPECT_FALSE(take_memory_note(42));
  fs::remove_all(runtime);
}

TEST(MemoryNotes, OnlyTheNotesOfEndedWindowProcessesAreSwept) {
  const fs::path folder = fresh_folder("sweep");
  const std::string ended = std::to_string(ended_process());
  const std::string running = std::to_string(::getpid());
  const char* others[] = {"notes", "-3", "12x-3", "0-1"};
  for (const std::string& name : {ended + "-7", ended + "-8", running + "-7"}) {
    std::ofstream(folder / name).flush();
  }
  for (const char* name : others) std::ofstream(folder / name).flush();

  sweep_memory_notes_of_ended_processes(folder);
  EXPECT_FALSE(fs::exists(folder / (ended + "-7")));
  EXPECT_FALSE(fs::exists(folder / (ended + "-8")));
  EXPECT_TRUE(fs::exists(folder / (running + "-7")));
  for (const char* name : others) EXPECT_TRUE(fs::exists(folder / name)) << name;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace halvora::shell::gtk
