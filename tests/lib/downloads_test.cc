// Downloads: one record per download id, the save dialog answered later, the verdict on a
// finished download, and the placement of the file at the chosen path.
#include <halvora/desktop/downloads.h>

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "fake_window_shell.h"

namespace halvora::desktop {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::FakeDownloadReply;
using Answer = FakeDownloadReply::Answer;

// Opens the standard error line for a failed transfer, a short body, a failed placement and a
// missing private folder alike. The tests append the reason and a newline, so a change of this
// text must match the handler's byte for byte.
constexpr std::string_view MOVE_FAILED = "Indirilen dosya secilen yere tasinamadi: ";

// A file that cannot be opened reads as an empty string, without an error. Comparing with
// non-empty text therefore also proves that the file exists.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces what the file held and ignores errors, so the parent folder must exist already. The
// temporary stream closes at the end of the statement, so the bytes can be read as soon as this
// returns.
void write(const fs::path& file, std::string_view contents) {
  std::ofstream(file, std::ios::binary) << contents;
}

// Sorted because directory_iterator gives no fixed order, so tests can compare the whole listing.
// Hidden entries such as ".kilit" are included, and the dot sorts before the letters.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The real file system with faults on demand, recording the thread of each copy.
class FaultyFiles : public FileOperations {
 public:
  // The next rename of this source fails with `error` (e.g. EXDEV: another file system).
  std::optional<fs::path> failing_rename_source;
  // Used only when failing_rename_source matches. With EXDEV, rename reports that source and
  // target lie on different file systems, which is the case that calls for a copy.
  int rename_error = EXDEV;
  // The copy writes this many bytes, then fails with ENOSPC.
  std::optional<std::size_t> copy_fails_after;
  // Has no lock, so a test may read it only once the copy is over. The off-thread test waits in
  // run_posted first.
  std::vector<std::thread::id> copy_threads;

  std::error_code rename(const fs::path& from, const fs::path& to) override {
    // An unset optional equals no path, so by default each rename is real. The match is not
    // cleared after use: renames of this source keep failing until the test changes the field.
    if (failing_rename_source == from) return {rename_error, std::generic_category()};
    return system_file_operations().rename(from, to);
  }
  // Called at the start of each copy.
  std::function<void(const fs::path& to)> during_copy;

  std::error_code copy_into_place(const fs::path& from, const fs::path& staging,
                                  const fs::path& target) override {
    // Recorded before the hook and the fault, so a copy that fails is counted too.
    copy_threads.push_back(std::this_thread::get_id());
    if (during_copy) during_copy(staging);
    if (copy_fails_after) {
      // Refuses a taken staging name with the same error as the real copy. This has to come before
      // the write below, which would overwrite the other file.
      if (fs::exists(staging)) return std::make_error_code(std::errc::file_exists);
      // The partial file stays behind at the staging path, so the caller has to clean it up. With
      // a limit of 5, "new contents of the download" leaves "new c".
      write(staging, read(from).substr(0, *copy_fails_after));
      return std::make_error_code(std::errc::no_space_on_device);
    }
    // The real copy does its own final rename, not through this class, so failing_rename_source
    // cannot disturb that step.
    return system_file_operations().copy_into_place(from, staging, target);
  }
  std::error_code remove(const fs::path& file) override {
    return system_file_operations().remove(file);
  }
  bool exists(const fs::path& path) override { return system_file_operations().exists(path); }
  std::error_code write_new(const fs::path& file, std::string_view text) override {
    return system_file_operations().write_new(file, text);
  }
  void sync_folder(const fs::path& folder) override {
    system_file_operations().sync_folder(folder);
  }

  // Removing any of these fails (EBUSY), as an entry in use or on a failing disk would.
  std::set<fs::path> failing_removals;
  // Making a fresh folder fails with this.
  std::optional<std::errc> fresh_folder_error;

  fs::path temporary_folder() override { return system_file_operations().temporary_folder(); }
  bool is_private_folder(const fs::path& folder) override {
    return system_file_operations().is_private_folder(folder);
  }
  std::optional<fs::path> own_folder(const fs::path& folder) override {
    return system_file_operations().own_folder(folder);
  }
  std::expected<fs::path, std::error_code> make_fresh_folder(const fs::path& pattern) override {
    // Returns before the disk is touched, so no half-made folder can remain.
    if (fresh_folder_error) return std::unexpected(std::make_error_code(*fresh_folder_error));
    return system_file_operations().make_fresh_folder(pattern);
  }
  bool lock_until_exit(const fs::path& file) override {
    return system_file_operations().lock_until_exit(file);
  }
  std::vector<fs::path> entries(const fs::path& folder) override {
    return system_file_operations().entries(folder);
  }
  std::error_code remove_all(const fs::path& path) override {
    // Paths are compared exactly as spelled, and the entry stays on disk. Only remove_all looks at
    // this set; remove goes straight to the real file system.
    if (failing_removals.contains(path))
      return std::make_error_code(std::errc::device_or_resource_busy);
    return system_file_operations().remove_all(path);
  }
  std::optional<std::string> read_start(const fs::path& file, std::size_t limit) override {
    return system_file_operations().read_start(file, limit);
  }
  bool is_own_file(const fs::path& path) override {
    return system_file_operations().is_own_file(path);
  }
};

// Gives each test an empty folder and deletes it afterwards. The path holds the test's name but
// not its suite's, so two tests of the same name in different suites would share one folder and
// must not run at the same time.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("hv-downloads-test-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that died before TearDown may have left files here, and they would break the tests
    // that compare whole listings.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// ---------------------------------------------------------------------------------------
// Names and the private folder.

TEST(TemporaryDownloadName, TimeAndChosenFileName) {
  struct Row {
    std::int64_t ns;
    const char* chosen;
    const char* name;
  };
  // The expected name is "hv-indirme-", the time, a dash and the chosen file name. A negative time
  // becomes 0, and an empty or undecodable file name becomes "indirme". Valid UTF-8 passes
  // unchanged, as the last row shows.
  const Row rows[] = {
      {1734000000123456789, "/home/u/report.pdf", "hv-indirme-1734000000123456789-report.pdf"},
      {0, "/home/u/README", "hv-indirme-0-README"},
      {-5, "/home/u/a.b.c", "hv-indirme-0-a.b.c"},            // a clock before the epoch reads 0
      {42, "/home/u/", "hv-indirme-42-indirme"},              // no file name
      {42, "/home/u/\xff\xfe.bin", "hv-indirme-42-indirme"},  // not valid text
      {42, "/home/u/\xc3\xa7izim.png", "hv-indirme-42-\xc3\xa7izim.png"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chosen);
    EXPECT_EQ(temporary_download_name(row.ns, row.chosen), row.name);
  }
}

TEST(TemporaryDownloadName, LongNamesAreShortenedAtACharacterBoundary) {
  struct Row {
    const char* what;
    std::string chosen_name;
    std::string kept_end;  // what the shortened name still ends with
  };
  const std::string turkish = "\xc3\xa7";  // "ç", two bytes
  // Together with the 31 bytes in front of it (11 for "hv-indirme-", 19 digits and a dash) this
  // makes 285 bytes. As each character takes two bytes, a cut at an odd offset would split one.
  std::string many_turkish;
  for (int i = 0; i < 127; ++i) many_turkish += turkish;  // 254 bytes
  // The kept ends show what shortening has to spare: a normal extension survives while the stem
  // loses bytes. In the last row the extension alone takes 241 bytes, so it has to be cut as well.
  const Row rows[] = {
      {"ascii with extension", std::string(250, 'a') + ".pdf", ".pdf"},
      {"two-byte characters", many_turkish, turkish},
      {"four-byte characters",
       [] {
         std::string s;
         for (int i = 0; i < 60; ++i) s += "\xf0\x9f\x93\x84";  // 240 bytes of U+1F4C4
         return s + ".txt";
       }(),
       ".txt"},
      {"a long extension is not kept", "a" + std::string(".") + std::string(240, 'x'), "x"},
  };
  const std::int64_t latest = 9223372036854775807;  // the longest time there is
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string name = temporary_download_name(latest, fs::path("/d") / row.chosen_name);
    // Fitting the limit exactly is not enough: BACKEND_SUFFIX_RESERVE bytes must stay free, so
    // that a suffix added to the name later still fits.
    EXPECT_LE(name.size() + BACKEND_SUFFIX_RESERVE, MAX_FILE_NAME_BYTES) << name;
    EXPECT_TRUE(name.starts_with("hv-indirme-9223372036854775807-"));
    EXPECT_TRUE(name.ends_with(row.kept_end)) << name;
    // download_file_name gives no value for text that is not valid UTF-8, so this catches a cut in
    // the middle of a character.
    EXPECT_TRUE(download_file_name(name).has_value()) << "not valid UTF-8: " << name;
  }
}

// Runs `body` in a child process that ends at once afterwards (no destructors, no
// handlers), as a process killed there would; true when `body` returned true.
template <class F>
bool in_child_process(F body) {
  // The child works on a copy of this process's memory. Only the returned bool gets back, through
  // the exit status, so a gtest failure recorded inside the body would be lost.
  const pid_t child = ::fork();
  if (child < 0) return false;
  // _exit skips destructors of static objects and atexit handlers, so files that a destructor
  // would have removed stay on disk. The kernel still releases the child's locks.
  if (child == 0) ::_exit(body() ? 0 : 1);
  int status = 0;
  // A child killed by a signal fails WIFEXITED and counts as false, so a crash in the body cannot
  // pass for success.
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class PrivateFolder : public Folder {
 protected:
  void SetUp() override {
    // Has to run before TMPDIR changes: folder_ is derived from the temporary directory, and
    // TMPDIR is then pointed at folder_ itself. The fallback folders thus land inside the test's
    // own folder.
    Folder::SetUp();
    saved_tmpdir_ = getenv_copy("TMPDIR");
    ::setenv("TMPDIR", folder_.c_str(), 1);
    cache_ = folder_ / "cache";
    fs::create_directory(cache_);
    // Set explicitly because the umask usually leaves a new folder readable by others, and such a
    // cache folder is turned down, as the "readable by others" row below shows.
    fs::permissions(cache_, fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override {
    restore("TMPDIR", saved_tmpdir_);
    Folder::TearDown();
  }
  // Returns a copy because the pointer from getenv may become invalid at the next setenv. An unset
  // variable stays distinct from an empty one, so restore can unset it again.
  static std::optional<std::string> getenv_copy(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // lstat looks at the path itself, so a symbolic link would not pass with its target's mode. The
  // mask keeps the set-id and sticky bits, so comparing with 0700 also requires those to be clear.
  static mode_t mode_of(const fs::path& path) {
    struct stat info = {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  std::optional<std::string> saved_tmpdir_;
  fs::path cache_;
};

TEST_F(PrivateFolder, UnderTheCacheFolderWithModeOwnerOnlyAndEmptiedAtStart) {
  fs::create_directory(cache_ / "indirmeler");
  fs::permissions(cache_ / "indirmeler", fs::perms::owner_all, fs::perm_options::replace);
  write(cache_ / "indirmeler" / "hv-indirme-1-stale.bin", "left by an earlier run");
  fs::create_directory(cache_ / "indirmeler" / "stale-folder");

  auto folder = prepare_private_download_folder(system_file_operations(), cache_);
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_EQ(*folder, cache_ / "indirmeler");
  EXPECT_EQ(mode_of(*folder), 0700u);
  // The stale file and the stale folder are both gone. What remains is the lock file that this
  // start created.
  EXPECT_EQ(names_in(*folder), (std::vector<std::string>{".kilit"}));
}

TEST_F(PrivateFolder, PartialCopiesThatAnEarlierRunLeftAreRemovedAtTheNextStart) {
  const fs::path chosen = folder_ / "chosen";
  fs::create_directory(chosen);
  write(chosen / "hv-indirme-5-film.mkv", "the first half of a cop");
  write(chosen / "film.mkv", "the user's own file");
  // Carries the staging prefix but is named by no note itself; only the link to it is. It must
  // survive, which shows that the clean-up does not follow the link.
  write(chosen / "hv-indirme-6-linked", "what a link points to");
  fs::create_symlink(chosen / "hv-indirme-6-linked", chosen / "hv-indirme-7-link");

  // A run that ends during its copies (its notes never go away), one of them naming a
  // file that is not a staging file, one a link; then the next start. Each in a process
  // of its own, as the lock is the process's.
  EXPECT_TRUE(in_child_process([&] {
    auto folder = prepare_private_download_folder(system_file_operations(), cache_);
    if (!folder) return false;
    for (const char* name : {"hv-indirme-5-film.mkv", "film.mkv", "hv-indirme-7-link"}) {
      // Allocated and never deleted, so no destructor takes the note away before the process ends.
      new CopyNote(system_file_operations(), *folder,
                   chosen / name);  // left as a process ending at once leaves it
    }
    return true;
  }));
  EXPECT_EQ(names_in(cache_ / "indirmeler").size(), 4u) << "three notes and the lock file";
  // The first child's lock ended with it, so this start gets the lock and may act on the notes it
  // finds.
  EXPECT_TRUE(in_child_process([&] {
    return prepare_private_download_folder(system_file_operations(), cache_).has_value();
  }));

  // Of the three noted paths only the regular file with the staging prefix is removed. "film.mkv"
  // lacks the prefix and the third is a link, so a note alone is not enough to have a file
  // deleted.
  EXPECT_EQ(names_in(chosen),
            (std::vector<std::string>{"film.mkv", "hv-indirme-6-linked", "hv-indirme-7-link"}));
  EXPECT_EQ(read(chosen / "film.mkv"), "the user's own file");
  // The notes are cleared as well, including the two whose files were kept, so the next start does
  // not meet them again.
  EXPECT_EQ(names_in(cache_ / "indirmeler"), (std::vector<std::string>{".kilit"}));
}

TEST_F(PrivateFolder, WhileAnotherProcessUsesTheFolderItsFilesAreKept) {
  ASSERT_TRUE(prepare_private_download_folder(system_file_operations(),
                                              cache_));  // this process holds the lock now
  write(cache_ / "indirmeler" / "hv-indirme-1-arriving.bin", "a download still running");

  // Another process starting up finds the lock taken and deletes nothing.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A taken lock is not an error: the second process gets the same folder and merely skips the
    // emptying.
    auto folder = prepare_private_download_folder(system_file_operations(), cache_);
    ::_exit(folder && *folder == cache_ / "indirmeler" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read(cache_ / "indirmeler" / "hv-indirme-1-arriving.bin"), "a download still running");
}

TEST_F(PrivateFolder, WithoutAUsableCacheFolderAPrivateFolderInTheTemporaryDirectory) {
  struct Row {
    const char* what;
    std::optional<fs::path> cache;
  };
  // Gets mode 0755: others can read and enter it but not write, and that is already enough to rule
  // it out as a cache folder.
  fs::create_directory(folder_ / "shared");
  fs::permissions(folder_ / "shared", fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
  const Row rows[] = {{"none", std::nullopt},
                      {"missing", folder_ / "no-such-folder"},
                      {"readable by others", folder_ / "shared"},
                      {"relative", fs::path("cache")}};
  // The rows share one process and one TMPDIR, so from the second row on the fallback folder
  // already exists and has to be accepted again.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto folder = prepare_private_download_folder(system_file_operations(), row.cache);
    ASSERT_TRUE(folder) << folder.error().message;
    // The name is fixed per user: with effective user id 1000 it is "hv-indirme-1000", directly in
    // TMPDIR.
    EXPECT_EQ(*folder, folder_ / ("hv-indirme-" + std::to_string(::geteuid())));
    EXPECT_EQ(mode_of(*folder), 0700u);
    // An unusable cache folder must be left as it was: nothing is created inside the shared one,
    // and the missing one is not made.
    EXPECT_FALSE(fs::exists(folder_ / "shared" / "indirmeler"));
    EXPECT_FALSE(fs::exists(folder_ / "no-such-folder"));
  }
}

TEST_F(PrivateFolder, AFolderOfTheNameThatOthersCanEnterIsNotUsedNorTouched) {
  // This is exactly the fallback name. In a shared temporary directory somebody else could have
  // made it first, and with mode 0777 others could enter it.
  const fs::path planted = folder_ / ("hv-indirme-" + std::to_string(::geteuid()));
  fs::create_directory(planted);
  fs::permissions(planted, fs::perms::all);
  write(planted / "theirs", "x");

  auto folder = prepare_private_download_folder(system_file_operations(), std::nullopt);
  ASSERT_TRUE(folder) << folder.error().message;
  // A fresh folder with a different name takes its place in the same temporary directory, again
  // with mode 0700.
  EXPECT_NE(*folder, planted);
  EXPECT_EQ(folder->parent_path(), folder_);
  EXPECT_EQ(mode_of(*folder), 0700u);
  EXPECT_EQ(read(planted / "theirs"), "x");
}

// Faults the real file system cannot be made to show here (a test run as root may write
// anywhere): the sweep goes on past an entry it cannot remove, and when not even a fresh
// folder can be made the reason is returned.
TEST_F(PrivateFolder, ALeftoverThatCannotBeRemovedKeepsNoOtherOne) {
  const fs::path folder = cache_ / "indirmeler";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  for (const char* name : {"hv-indirme-1-a.bin", "hv-indirme-2-b.bin", "hv-indirme-3-c.bin"}) {
    write(folder / name, "left by an earlier run");
  }
  FaultyFiles files;
  // One of three leftovers refuses to go. The call must still succeed, and the other two must
  // disappear wherever the directory order puts them.
  files.failing_removals = {folder / "hv-indirme-2-b.bin"};

  auto prepared = prepare_private_download_folder(files, cache_);
  ASSERT_TRUE(prepared) << prepared.error().message;
  EXPECT_EQ(*prepared, folder);
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{".kilit", "hv-indirme-2-b.bin"}));
}

TEST_F(PrivateFolder, WithoutAnyFolderOfItsOwnTheReasonIsReturned) {
  // With no cache folder given, the fixed name taken by an open folder and fresh folders failing,
  // each of the three choices is closed.
  const fs::path planted = folder_ / ("hv-indirme-" + std::to_string(::geteuid()));
  fs::create_directory(planted);
  fs::permissions(planted, fs::perms::all);
  FaultyFiles files;
  files.fresh_folder_error = std::errc::no_space_on_device;

  auto prepared = prepare_private_download_folder(files, std::nullopt);
  ASSERT_FALSE(prepared);
  // The text after the colon is the error from making the fresh folder, the last attempt, so the
  // user learns why that one failed.
  EXPECT_EQ(prepared.error().message,
            "no private folder for downloads: " +
                std::make_error_code(std::errc::no_space_on_device).message());
  // The rejected folder keeps its 0777: it is not tightened to make it usable.
  EXPECT_EQ(mode_of(planted), 0777u);
}

// ---------------------------------------------------------------------------------------
// Placement.

class Placement : public Folder {
 protected:
  void SetUp() override {
    Folder::SetUp();
    // Source and target lie in sibling folders of one file system, so a rename really works here
    // unless a test sets failing_rename_source.
    source_ = folder_ / "private" / "hv-indirme-1-r.txt";
    target_ = folder_ / "chosen" / "r.txt";
    fs::create_directories(source_.parent_path());
    fs::create_directories(target_.parent_path());
    write(source_, "new contents of the download");
  }
  // The last argument is the staging name used beside the target. It differs from the source's
  // name, so a leftover in a listing shows which file it was. No private folder is passed, so
  // these calls do not cover the copy note.
  shell::Result<> place() { return place_download(files_, source_, target_, "hv-indirme-2-r.txt"); }

  FaultyFiles files_;
  fs::path source_, target_;
};

TEST_F(Placement, OnOneFileSystemTheFileIsRenamedOverTheTarget) {
  write(target_, "older file");
  ASSERT_TRUE(place());
  EXPECT_EQ(read(target_), "new contents of the download");
  EXPECT_FALSE(fs::exists(source_));
  EXPECT_TRUE(files_.copy_threads.empty()) << "copied although a rename worked";
  EXPECT_EQ(names_in(target_.parent_path()), (std::vector<std::string>{"r.txt"}));
}

TEST_F(Placement, AcrossFileSystemsACompleteCopyIsRenamedOverTheTarget) {
  files_.failing_rename_source = source_;
  fs::permissions(source_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                               fs::perms::group_read);
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replacing a file" : "no file there");
    // The first round moves the source away, so the second needs a new file. That file starts with
    // default permissions, hence the chmod that follows it in each round.
    write(source_, "new contents of the download");
    fs::permissions(source_, fs::perms::owner_all | fs::perms::group_read);
    if (existing) write(target_, "older file");
    ASSERT_TRUE(place());
    EXPECT_EQ(read(target_), "new contents of the download");
    // Mode 0740 is unlikely to come from a umask, so finding it on the target shows that the copy
    // took over the source's bits. Replacing an older file must not keep that file's mode.
    EXPECT_EQ(fs::status(target_).permissions(), fs::perms::owner_all | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(source_));
    EXPECT_EQ(names_in(target_.parent_path()), (std::vector<std::string>{"r.txt"}));
  }
}

TEST_F(Placement, AFailureMidCopyLeavesTheOldFileAndNoPartialCopy) {
  files_.failing_rename_source = source_;
  // The copy leaves "new c" at the staging path and reports a full disk.
  files_.copy_fails_after = 5;
  write(target_, "older file");
  auto placed = place();
  ASSERT_FALSE(placed);
  // The copy's own error is passed on, not the EXDEV from the rename that led to the copy.
  EXPECT_EQ(placed.error().message, std::make_error_code(std::errc::no_space_on_device).message());
  EXPECT_EQ(read(target_), "older file");
  EXPECT_EQ(names_in(target_.parent_path()), (std::vector<std::string>{"r.txt"}));
  EXPECT_EQ(read(source_), "new contents of the download") << "the download was lost";
}

TEST_F(Placement, AFailingFinalRenameLeavesTheOldFileAndNoCopy) {
  files_.failing_rename_source = source_;
  // The staging file cannot be renamed over a folder.
  fs::create_directory(target_);
  write(target_ / "inside", "x");
  auto placed = place();
  ASSERT_FALSE(placed);
  // "r.txt" is the folder standing at the target. The finished staging copy must be gone although
  // its data was complete.
  EXPECT_EQ(names_in(target_.parent_path()), (std::vector<std::string>{"r.txt"}));
  EXPECT_EQ(read(target_ / "inside"), "x");
  EXPECT_TRUE(fs::exists(source_));
}

TEST_F(Placement, ACopyIsNotedInThePrivateFolderWhileItRuns) {
  files_.failing_rename_source = source_;
  const fs::path private_folder = source_.parent_path();
  std::vector<std::string> notes_during_copy;
  // Runs before the copy creates its staging file, so a note found here was written ahead of the
  // copy. In the other order, a process killed in between would leave a partial file that the next
  // start knows nothing about.
  files_.during_copy = [&](const fs::path& staging) {
    for (const auto& name : names_in(private_folder)) {
      if (name.starts_with("kopya-")) notes_during_copy.push_back(read(private_folder / name));
    }
    EXPECT_EQ(staging, target_.parent_path() / "hv-indirme-2-r.txt");
  };
  // The failing round has to come last: copy_fails_after is never reset, so a later round would
  // fail too.
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a copy that fails" : "a copy that works");
    notes_during_copy.clear();
    write(source_, "new contents of the download");
    if (fails) files_.copy_fails_after = 3;
    auto placed = place_download(files_, source_, target_, "hv-indirme-2-r.txt", private_folder);
    EXPECT_EQ(placed.has_value(), !fails);
    // Exactly one note per copy, and its whole text is the full staging path, with no newline
    // after it.
    EXPECT_EQ(notes_during_copy,
              (std::vector<std::string>{(target_.parent_path() / "hv-indirme-2-r.txt").string()}));
    // The note is gone after success and failure alike. After a failure the source is still there,
    // so that the download is not lost.
    EXPECT_EQ(names_in(private_folder),
              fails ? std::vector<std::string>{"hv-indirme-1-r.txt"} : std::vector<std::string>{});
  }
}

TEST_F(Placement, AStagingNameThatIsTakenIsNeitherUsedNorDeleted) {
  files_.failing_rename_source = source_;
  write(target_.parent_path() / "hv-indirme-2-r.txt", "someone else's file");
  // place_download cleans up after a failed copy, but here the copy failed because the staging
  // file was not its own. Deleting it without a look at the error would destroy somebody else's
  // file.
  ASSERT_FALSE(place());
  EXPECT_EQ(read(target_.parent_path() / "hv-indirme-2-r.txt"), "someone else's file");
  EXPECT_FALSE(fs::exists(target_));
}

TEST(SystemFileOperations, CopyIntoPlaceRefusesAnExistingStagingFileAndKeepsPermissionBits) {
  const fs::path folder = fs::temp_directory_path() / "hv-downloads-test-system-copy";
  fs::remove_all(folder);
  fs::create_directories(folder);
  write(folder / "a", "contents");
  const fs::perms mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(folder / "a", mode);
  FileOperations& files = system_file_operations();
  write(folder / "b", "old");
  // A std::error_code is true when it holds an error, so EXPECT_FALSE here means that the copy
  // succeeded.
  EXPECT_FALSE(files.copy_into_place(folder / "a", folder / "b.part", folder / "b"));
  EXPECT_EQ(read(folder / "b"), "contents");
  EXPECT_EQ(fs::status(folder / "b").permissions(), mode);
  EXPECT_FALSE(fs::exists(folder / "b.part"));

  // Someone else's file at the staging name: neither it nor the target is touched.
  write(folder / "c.part", "theirs");
  write(folder / "c", "mine");
  EXPECT_EQ(files.copy_into_place(folder / "a", folder / "c.part", folder / "c"),
            std::errc::file_exists);
  EXPECT_EQ(read(folder / "c.part"), "theirs");
  EXPECT_EQ(read(folder / "c"), "mine");

  EXPECT_EQ(files.rename(folder / "missing", folder / "e"), std::errc::no_such_file_or_directory);
  // Removing a file that is already gone counts as success, unlike renaming one, so clean-up code
  // need not check for existence first.
  EXPECT_FALSE(files.remove(folder / "missing"));
  fs::remove_all(folder);
}

// The kernel names the file whose mode changed as it was named at that moment.
TEST(SystemFileOperations, TheSourcesModeIsGivenOnlyOnceTheCopyHoldsTheTargetsName) {
  const fs::path folder = fs::temp_directory_path() / "hv-downloads-test-copy-mode";
  fs::remove_all(folder);
  fs::create_directories(folder);
  write(folder / "source", "contents");
  ::chmod((folder / "source").c_str(), 0644);
  // The watch starts after the chmod above, so that change is not reported. IN_NONBLOCK makes read
  // fail once the queue is empty, which ends the loop below; a blocking read would hang there.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_ATTRIB), 0);

  EXPECT_FALSE(
      system_file_operations().copy_into_place(folder / "source", folder / "t.part", folder / "t"));
  std::vector<std::string> changed;
  // The buffer is read through inotify_event pointers, so it needs that type's alignment.
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Events about the watched folder itself carry no name and have a length of 0.
      if (event->len > 0) changed.emplace_back(event->name);
      // Records vary in size, and len counts the padding after the name too. With a len of 16 the
      // step is the 16-byte header plus 16, so 32 bytes.
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  // A mode set before the final rename would show up as "t.part". Until the copy holds its final
  // name, it must not carry the source's wider permissions.
  EXPECT_EQ(changed, (std::vector<std::string>{"t"}));
  EXPECT_EQ(read(folder / "t"), "contents");
  EXPECT_EQ(fs::status(folder / "t").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read |
                                                        fs::perms::others_read);
  fs::remove_all(folder);
}

// ---------------------------------------------------------------------------------------
// The handler: records, dialogs, verdicts.

TEST(JudgeFinishedDownload, FailuresCancellationsAndShortBodies) {
  struct Row {
    const char* what;
    shell::DownloadFinished finished;
    DownloadVerdict::Kind kind;
    std::string reason;
  };
  auto finished = [](bool success, bool cancelled, std::string error, std::uint64_t received,
                     std::optional<std::uint64_t> announced) {
    shell::DownloadFinished f;
    f.success = success;
    f.cancelled = cancelled;
    f.error = std::move(error);
    f.bytes = {received, announced};
    return f;
  };
  using Kind = DownloadVerdict::Kind;
  // Success is doubted only when fewer bytes came than were announced: 5000 of 228896 fails, while
  // 10 of 5 passes. With no announced length there is nothing to compare. A cancellation drops its
  // error text, and a failure without a text gets a default reason.
  const Row rows[] = {
      {"complete", finished(true, false, "", 228896, 228896), Kind::complete, ""},
      {"no length announced", finished(true, false, "", 5000, std::nullopt), Kind::complete, ""},
      {"more than announced", finished(true, false, "", 10, 5), Kind::complete, ""},
      {"empty file", finished(true, false, "", 0, 0), Kind::complete, ""},
      {"cut short, reported as success", finished(true, false, "", 5000, 228896), Kind::failed,
       "indirme eksik kaldi (5000 / 228896 bayt)"},
      {"failed", finished(false, false, "Connection reset", 10, 20), Kind::failed,
       "Connection reset"},
      {"failed without a text", finished(false, false, "", 0, std::nullopt), Kind::failed,
       "indirme basarisiz"},
      {"cancelled", finished(false, true, "cancelled by the user", 10, 20), Kind::cancelled, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const DownloadVerdict verdict = judge_finished_download(row.finished);
    EXPECT_EQ(verdict.kind, row.kind);
    EXPECT_EQ(verdict.reason, row.reason);
  }
}

class Handler : public Folder {
 protected:
  void SetUp() override {
    Folder::SetUp();
    private_ = folder_ / "private";
    fs::create_directory(private_);
    downloads_ = make_downloads(/*inline_placement=*/true);
  }

  std::shared_ptr<Downloads> make_downloads(bool inline_placement) {
    // The clock always reads 42, so two downloads with the same file name get no help from the
    // time in staying apart. Setup keeps a pointer to files_, so the fixture has to outlive the
    // Downloads object.
    Downloads::Setup setup{private_, &files_, {}, [] { return std::int64_t{42}; }};
    // Runs the placement within the event call, so a test sees its result without waiting. Left
    // unset, Downloads uses its own way of running work off the calling thread.
    if (inline_placement) setup.run_in_background = [](std::function<void()> work) { work(); };
    return std::make_shared<Downloads>(std::move(setup));
  }

  std::shared_ptr<FakeDownloadReply> request(shell::DownloadId id, const fs::path& proposed,
                                             const std::string& url = "https://app/api/r") {
    auto reply = std::make_shared<FakeDownloadReply>();
    // The handler and the test share the reply, so the test can look at the answer long after this
    // call has returned.
    handle_download_event(app_, downloads_, shell::DownloadRequested{id, url, proposed, reply});
    return reply;
  }
  // A download that went ahead writes `contents` where it was told to and ends.
  void finish(shell::DownloadId id, const FakeDownloadReply& reply, std::string_view contents,
              std::optional<std::uint64_t> announced = std::nullopt) {
    // A failed ASSERT only leaves this helper, and the calling test goes on. Call it after the
    // dialog was answered with a path, since before that there is no go-ahead.
    ASSERT_EQ(reply.answer(), Answer::go_ahead);
    write(reply.destination(), contents);
    shell::DownloadFinished finished;
    finished.id = id;
    finished.path = reply.destination();
    finished.success = true;
    finished.bytes = {contents.size(), announced};
    handle_download_event(app_, downloads_, finished);
    // What the handler posted back to the main thread runs only here. Without this call the reveal
    // checks would look too early.
    app_.run_posted();
  }
  // Unlike finish, this neither requires a go-ahead nor writes a file, so it suits downloads that
  // failed, were cancelled or are unknown.
  void end(shell::DownloadFinished finished) {
    handle_download_event(app_, downloads_, finished);
    app_.run_posted();
  }
  std::size_t records() { return downloads_->records.size(); }

  fs::path private_;
  // Declared before downloads_ and so destroyed after it, as downloads_ holds a pointer to it.
  FaultyFiles files_;
  FakeApp app_;
  std::shared_ptr<Downloads> downloads_;
};

TEST_F(Handler, TheDialogOpensForTheMainWindowAndTheRequestWaitsForIt) {
  auto reply = request(1, folder_ / "r.txt");
  ASSERT_EQ(app_.save_dialog_calls().size(), 1u);
  EXPECT_EQ(app_.save_dialog_calls()[0].parent, "main");
  EXPECT_EQ(app_.save_dialog_calls()[0].start_folder, folder_);
  EXPECT_EQ(app_.save_dialog_calls()[0].proposed_name, "r.txt");
  EXPECT_EQ(reply->answer(), Answer::none) << "answered before the user chose";

  request(2, "bare.txt");
  // Answering the first dialog is what opens the second: the request for "bare.txt" waited in the
  // queue until now. A bare name has no parent folder, so no start folder is proposed for it.
  ASSERT_TRUE(app_.answer_save_dialog(0, std::nullopt));
  ASSERT_EQ(app_.save_dialog_calls().size(), 2u);
  EXPECT_FALSE(app_.save_dialog_calls()[1].start_folder.has_value());
  EXPECT_EQ(app_.save_dialog_calls()[1].proposed_name, "bare.txt");
}

TEST_F(Handler, ACancelledOrFailedDialogRefusesThatDownloadOnly) {
  const shell::Result<std::optional<fs::path>> answers[] = {
      std::nullopt, std::unexpected(shell::Error{"no dialog"})};
  for (const auto& answer : answers) {
    // Both rounds use id 7, which works because a refused download leaves no record behind.
    auto reply = request(7, folder_ / "r.txt");
    ASSERT_TRUE(app_.answer_save_dialog(app_.save_dialog_calls().size() - 1, answer));
    EXPECT_EQ(reply->answer(), Answer::refuse);
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(fs::is_empty(private_));
  }
}

TEST_F(Handler, OverlappingDownloadsOfOneAddressEachReachTheirOwnPlace) {
  // The second is requested while the first is still asking; dialogs come one at a time.
  auto first = request(1, folder_ / "rapor.txt");
  auto second = request(2, folder_ / "rapor.txt");
  EXPECT_EQ(app_.open_save_dialogs(), 1u);
  ASSERT_TRUE(app_.answer_save_dialog(0, folder_ / "a" / "rapor.txt"));
  ASSERT_EQ(app_.open_save_dialogs(), 1u);
  ASSERT_TRUE(app_.answer_save_dialog(1, folder_ / "b" / "rapor.txt"));
  // Made only after both answers, so the go-ahead does not depend on the chosen folder; it has to
  // exist once the file is placed.
  fs::create_directories(folder_ / "a");
  fs::create_directories(folder_ / "b");

  // Same file name, same clock reading: still two temporary files.
  EXPECT_NE(first->destination(), second->destination());
  EXPECT_EQ(first->destination().parent_path(), private_);
  EXPECT_EQ(second->destination().parent_path(), private_);

  // Finishing in reverse order shows that each record is found by its id and not by its position.
  // The reveals below follow the order of finishing.
  finish(2, *second, "second body");
  finish(1, *first, "first body");
  EXPECT_EQ(read(folder_ / "a" / "rapor.txt"), "first body");
  EXPECT_EQ(read(folder_ / "b" / "rapor.txt"), "second body");
  EXPECT_TRUE(fs::is_empty(private_));
  EXPECT_EQ(app_.fake_opener().revealed(),
            (std::vector<fs::path>{folder_ / "b" / "rapor.txt", folder_ / "a" / "rapor.txt"}));
  EXPECT_EQ(records(), 0u);
}

TEST_F(Handler, CancellingTheSecondDialogLeavesTheFirstDownloadAlone) {
  auto first = request(1, folder_ / "rapor.txt");
  ASSERT_TRUE(app_.answer_save_dialog(0, folder_ / "rapor.txt"));
  write(first->destination(), "first bo");  // still arriving
  auto second = request(2, folder_ / "rapor.txt");
  ASSERT_TRUE(app_.answer_save_dialog(1, std::nullopt));
  EXPECT_EQ(second->answer(), Answer::refuse);
  // Both requests propose the same name at the same clock reading, so refusing the second must not
  // remove the temporary file of the first or drop its record.
  EXPECT_EQ(read(first->destination()), "first bo");
  EXPECT_EQ(records(), 1u);

  finish(1, *first, "first body");
  EXPECT_EQ(read(folder_ / "rapor.txt"), "first body");
}

TEST_F(Handler, AFailedCancelledOrShortDownloadLeavesNothingAndKeepsTheOldFile) {
  struct Row {
    const char* what;
    bool success, cancelled;
    std::uint64_t received;
    std::optional<std::uint64_t> announced;
    std::string message;  // expected standard error
  };
  // A cancellation was the user's own choice and prints nothing. The other two rows print one line
  // with the reason.
  const Row rows[] = {
      {"failed", false, false, 100, 228896, std::string(MOVE_FAILED) + "Connection reset\n"},
      {"cancelled", false, true, 100, 228896, ""},
      {"short body", true, false, 5000, 228896,
       std::string(MOVE_FAILED) + "indirme eksik kaldi (5000 / 228896 bayt)\n"},
  };
  shell::DownloadId id = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path chosen = folder_ / "keep.txt";
    write(chosen, "older file");
    auto reply = request(++id, chosen);
    ASSERT_TRUE(app_.answer_save_dialog(app_.save_dialog_calls().size() - 1, chosen));
    write(reply->destination(), std::string(row.received, 'x'));
    shell::DownloadFinished finished;
    finished.id = id;
    finished.path = reply->destination();
    finished.success = row.success;
    finished.cancelled = row.cancelled;
    // The short row gets "Connection reset" here too, although it reports success. Its expected
    // message names the byte counts, so an error text is not used when success is set.
    finished.error = row.cancelled ? "cancelled" : "Connection reset";
    finished.bytes = {row.received, row.announced};
    ::testing::internal::CaptureStderr();
    end(finished);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.message);
    EXPECT_TRUE(fs::is_empty(private_));
    EXPECT_EQ(read(chosen), "older file");
    EXPECT_TRUE(app_.fake_opener().revealed().empty());
    EXPECT_EQ(records(), 0u);
  }
}

TEST_F(Handler, WithoutAReportedPathTheTemporaryFileIsTheSource) {
  auto reply = request(1, folder_ / "a.bin");
  ASSERT_TRUE(app_.answer_save_dialog(0, folder_ / "a.bin"));
  write(reply->destination(), "x");
  // The missing path makes the handler fall back on the destination it gave in its own reply. The
  // announced length of 1 matches the single byte written.
  end(shell::DownloadFinished{1, "u", std::nullopt, true, false, "", {1, 1}});
  EXPECT_EQ(read(folder_ / "a.bin"), "x");
  EXPECT_TRUE(fs::is_empty(private_));
}

TEST_F(Handler, ADownloadThatEndsWhileItsDialogIsOpenIsForgottenAndTheNextIsAsked) {
  auto first = request(1, folder_ / "a.txt");
  auto second = request(2, folder_ / "b.txt");
  end(shell::DownloadFinished{1, "u", std::nullopt, false, false, "Network", {}});
  EXPECT_EQ(records(), 1u);
  ASSERT_TRUE(app_.answer_save_dialog(0, folder_ / "a.txt"));  // too late: nothing happens
  // The late answer finds no record, so the reply is never called. It still closes the dialog,
  // which lets the second one open.
  EXPECT_EQ(first->answers(), 0);
  EXPECT_EQ(app_.open_save_dialogs(), 1u);
  EXPECT_EQ(app_.save_dialog_calls()[1].proposed_name, "b.txt");
  EXPECT_EQ(second->answer(), Answer::none);
}

TEST_F(Handler, AFileThatCannotBePlacedStaysInThePrivateFolderAndIsNotRevealed) {
  // The parent folder does not exist and is not created, so the placement fails after a download
  // that itself went well.
  const fs::path chosen = folder_ / "no-such-folder" / "r.txt";
  auto reply = request(1, chosen);
  ASSERT_TRUE(app_.answer_save_dialog(0, chosen));
  ::testing::internal::CaptureStderr();
  finish(1, *reply, "data");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with(MOVE_FAILED)) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  // The temporary file is now the only copy of the data, so it stays, unlike after a failed or
  // short download.
  EXPECT_EQ(read(reply->destination()), "data");
  EXPECT_TRUE(app_.fake_opener().revealed().empty());
}

TEST_F(Handler, ARevealThatFailsIsReportedAndTheFileStays) {
  auto reply = request(1, folder_ / "r.txt");
  ASSERT_TRUE(app_.answer_save_dialog(0, folder_ / "r.txt"));
  // Set before finish, because the reveal is requested while finish runs the posted work.
  app_.fake_opener().set_reveal_result(std::unexpected(shell::Error{"ServiceUnknown"}));
  ::testing::internal::CaptureStderr();
  finish(1, *reply, "data");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Indirilen dosya Finder'da gosterilemedi: ServiceUnknown\n");
  EXPECT_EQ(read(folder_ / "r.txt"), "data");
}

TEST_F(Handler, ARevealThatTheFileManagerRefusesLaterIsReportedOnce) {
  auto reply = request(1, folder_ / "r.txt");
  ASSERT_TRUE(app_.answer_save_dialog(0, folder_ / "r.txt"));
  ::testing::internal::CaptureStderr();
  finish(1, *reply, "data");
  // Here the reveal was accepted at first and the refusal comes later through its callback. The
  // capture spans both moments, so comparing the full text also rules out a second message.
  ASSERT_TRUE(app_.fake_opener().finish_reveal(
      0, std::unexpected(shell::Error{"No application for inode/directory"})));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Indirilen dosya Finder'da gosterilemedi: No application for inode/directory\n");
  EXPECT_EQ(read(folder_ / "r.txt"), "data");
}

TEST_F(Handler, UnknownDownloadsAreOnlyRevealedWhenTheySucceededWithAPath) {
  // None of these ids was ever requested, so there is no chosen place and nothing to move. Only
  // the first has both success and a path; the file itself need not exist for the opener to be
  // asked.
  end(shell::DownloadFinished{91, "u", folder_ / "a", true, false, "", {}});
  end(shell::DownloadFinished{92, "u", std::nullopt, true, false, "", {}});
  end(shell::DownloadFinished{93, "u", folder_ / "b", false, false, "", {}});
  EXPECT_EQ(app_.fake_opener().revealed(), (std::vector<fs::path>{folder_ / "a"}));
}

TEST_F(Handler, ACopyAcrossFileSystemsRunsOffTheCallingThreadAndRevealsAfterwards) {
  // Replaces the inline object from SetUp, so that the placement really leaves this thread.
  downloads_ = make_downloads(/*inline_placement=*/false);
  auto reply = request(1, folder_ / "big.bin");
  ASSERT_TRUE(app_.answer_save_dialog(0, folder_ / "big.bin"));
  write(reply->destination(), "payload");
  files_.failing_rename_source = reply->destination();  // as from another file system
  shell::DownloadFinished finished{1, "u", reply->destination(), true, false, "", {7, 7}};
  handle_download_event(app_, downloads_, finished);
  // Holds however fast the copy is: the reveal is posted to this thread and cannot run before
  // run_posted.
  EXPECT_TRUE(app_.fake_opener().revealed().empty()) << "revealed before it was in place";
  // Waits up to ten seconds for the background work to post its result. Once it returns, the copy
  // is over and copy_threads can be read without a lock.
  ASSERT_EQ(app_.run_posted(std::chrono::seconds(10)), 1);
  ASSERT_EQ(files_.copy_threads.size(), 1u);
  EXPECT_NE(files_.copy_threads[0], std::this_thread::get_id());
  EXPECT_EQ(read(folder_ / "big.bin"), "payload");
  EXPECT_EQ(app_.fake_opener().revealed(), (std::vector<fs::path>{folder_ / "big.bin"}));
}

TEST_F(Handler, WithoutAPrivateFolderDownloadsAreRefusedWithAMessage) {
  // The setup carries the reason in place of a folder, and it comes out when a download is
  // requested. The clock and the runner stay empty because a refused request never gets that far.
  downloads_ = std::make_shared<Downloads>(
      Downloads::Setup{std::unexpected(shell::Error{"Permission denied"}), &files_, {}, {}});
  ::testing::internal::CaptureStderr();
  auto reply = request(1, folder_ / "r.txt");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string(MOVE_FAILED) + "Permission denied\n");
  EXPECT_EQ(reply->answer(), Answer::refuse);
  // The refusal comes before the dialog, so the user is not asked for a place that could not be
  // used.
  EXPECT_TRUE(app_.save_dialog_calls().empty());
}

}  // namespace
}  // namespace halvora::desktop
