// The private-folder rule: tightening what it finds (the web view's data and cache folders,
// created 0700 or tightened in place) or refusing it (the downloads' folders, made 0700 or
// refused untouched).
#include <halvora/base/private_folder.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace halvora::base {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> tighten(const fs::path& folder) {
  return private_folder(folder, FoundFolder::tighten);
}

std::optional<fs::path> refuse(const fs::path& folder) {
  return private_folder(folder, FoundFolder::refuse);
}

mode_t mode_of(const fs::path& path) {
  struct stat info = {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class PrivateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("hv-website-data-test-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    saved_umask_ = ::umask(022);  // the usual one, under which WebKit's folders are open
  }
  void TearDown() override {
    ::umask(saved_umask_);
    fs::remove_all(root_);
  }
  fs::path root_;
  mode_t saved_umask_ = 0;
};

TEST_F(PrivateFolder, MadeOwnerOnlyWithTheParentsItNeeds) {
  const fs::path folder = root_ / "share" / "halvora-desktop";
  ASSERT_EQ(tighten(folder), folder);
  EXPECT_EQ(mode_of(root_ / "share"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST_F(PrivateFolder, AFolderOpenToOthersIsTightenedInPlaceWithItsDataKept) {
  const fs::path folder = root_ / "halvora-desktop";
  fs::create_directories(folder / "storage");
  std::ofstream(folder / "cookies.sqlite") << "rows";
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(tighten(folder), folder);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_TRUE(fs::is_directory(folder / "storage"));
  std::ifstream in(folder / "cookies.sqlite");
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "rows");
}

TEST_F(PrivateFolder, NothingUsableIsRefused) {
  std::ofstream(root_ / "a-file") << "x";
  const struct {
    const char* what;
    fs::path folder;
  } rows[] = {{"a file", root_ / "a-file"}, {"relative", "halvora-desktop"}, {"empty", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(tighten(row.folder), std::nullopt);
  }
  EXPECT_EQ(mode_of(root_ / "a-file"), 0644u);
  EXPECT_FALSE(fs::exists(fs::current_path() / "halvora-desktop"));
}

// Every kind of path the rule can be handed, and what each choice does with it: tightening
// (the web view's folders) makes the folder with its parents, follows the user's links and
// tightens in place; refusing (the downloads' folders) makes it one level deep and refuses
// anything already there that is not private, untouched.
enum class Needs { anyone, root, not_root };

struct Outcome {
  bool used;
  // The mode of the row's `inspect` path afterwards; nullopt when nothing is there.
  std::optional<mode_t> mode;
};

struct Case {
  const char* name;
  // Prepares the case beneath `root` and returns the path handed to the rule.
  std::function<fs::path(const fs::path& root)> setup;
  fs::path inspect;  // beneath `root`
  Outcome web_view;
  Outcome downloads;
  Needs needs = Needs::anyone;
};

fs::path folder_with_mode(const fs::path& folder, mode_t mode) {
  fs::create_directories(folder);
  EXPECT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
  return folder;
}

fs::path file_at(const fs::path& file) {
  std::ofstream(file) << "x";
  return file;
}

std::optional<mode_t> mode_if_there(const fs::path& path) {
  struct stat info = {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mode & 07777;
}

void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

constexpr uid_t SOMEONE_ELSE = 65534;  // "nobody"

const Case CASES[] = {
    {"missing", [](const fs::path& r) { return r / "f"; }, "f", {true, 0700}, {true, 0700}},
    {"missing_parents",
     [](const fs::path& r) { return r / "a" / "b" / "f"; },
     "a",
     {true, 0700},
     {false, std::nullopt}},
    {"exists_0700",
     [](const fs::path& r) { return folder_with_mode(r / "f", 0700); },
     "f",
     {true, 0700},
     {true, 0700}},
    {"exists_0755",
     [](const fs::path& r) { return folder_with_mode(r / "f", 0755); },
     "f",
     {true, 0700},
     {false, 0755}},
    {"exists_0775",
     [](const fs::path& r) { return folder_with_mode(r / "f", 0775); },
     "f",
     {true, 0700},
     {false, 0775}},
    {"exists_0777",
     [](const fs::path& r) { return folder_with_mode(r / "f", 0777); },
     "f",
     {true, 0700},
     {false, 0777}},
    {"exists_0500_not_writable_by_its_owner",
     [](const fs::path& r) { return folder_with_mode(r / "f", 0500); },
     "f",
     {true, 0700},
     {false, 0500}},
    // A folder made in a set-group-id folder inherits the bit; it opens it to no one.
    {"missing_in_a_set_group_id_folder",
     [](const fs::path& r) { return folder_with_mode(r / "p", 02755) / "f"; },
     "p/f",
     {true, 0700},
     {true, 02700}},
    {"link_to_a_folder_of_ours",
     [](const fs::path& r) {
       fs::create_directory_symlink(folder_with_mode(r / "target", 0755), r / "link");
       return r / "link";
     },
     "target",
     {true, 0700},
     {false, 0755}},
    {"link_to_nothing",
     [](const fs::path& r) {
       fs::create_directory_symlink(r / "nowhere", r / "link");
       return r / "link";
     },
     "nowhere",
     {false, std::nullopt},
     {false, std::nullopt}},
    {"link_to_a_file",
     [](const fs::path& r) {
       fs::create_symlink(file_at(r / "file"), r / "link");
       return r / "link";
     },
     "file",
     {false, 0644},
     {false, 0644}},
    {"a_file",
     [](const fs::path& r) { return file_at(r / "f"); },
     "f",
     {false, 0644},
     {false, 0644}},
    {"a_file_in_place_of_the_parent",
     [](const fs::path& r) { return file_at(r / "p") / "f"; },
     "p",
     {false, 0644},
     {false, 0644}},
    {"another_users_folder",
     [](const fs::path& r) {
       const fs::path folder = folder_with_mode(r / "f", 0755);
       EXPECT_EQ(::chown(folder.c_str(), SOMEONE_ELSE, SOMEONE_ELSE), 0);
       return folder;
     },
     "f",
     {false, 0755},
     {false, 0755},
     Needs::root},
    // Taken from the working folder, which the test sets to `root`.
    {"relative",
     [](const fs::path& r) {
       fs::current_path(r);
       return fs::path("f");
     },
     "f",
     {false, std::nullopt},
     {true, 0700}},
    {"empty", [](const fs::path&) { return fs::path(); }, "", {false, 0755}, {false, 0755}},
    {"parent_not_writable",
     [](const fs::path& r) { return folder_with_mode(r / "p", 0500) / "f"; },
     "p/f",
     {false, std::nullopt},
     {false, std::nullopt},
     Needs::not_root},
};

class PrivateFolderRules : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // One folder per case: the cases run side by side as processes of their own.
    root_ = fs::temp_directory_path() /
            ("hv-private-folder-rules-test-" + std::string(GetParam().name));
    saved_umask_ = ::umask(022);
    saved_folder_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(saved_folder_);
    ::umask(saved_umask_);
    remove_root();
  }
  // Emptied afresh for each rule; a folder of mode 0500 must be opened again to go.
  void fresh_root() {
    remove_root();
    fs::create_directories(root_);
    ::chmod(root_.c_str(), 0755);
  }
  void remove_root() {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink()) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
  fs::path saved_folder_;
  mode_t saved_umask_ = 0;
};

TEST_P(PrivateFolderRules, EachRuleTakesOrRefusesThePathAsItAlwaysHas) {
  const Case& row = GetParam();
  if (row.needs == Needs::root && ::geteuid() != 0) {
    GTEST_SKIP() << "only root can make a folder of another user";
  }
  if (row.needs == Needs::not_root && ::geteuid() == 0) {
    GTEST_SKIP() << "permission bits do not hold back root";
  }
  const struct {
    const char* what;
    std::function<std::optional<fs::path>(const fs::path&)> rule;
    Outcome expected;
  } rules[] = {
      {"tightening (the web view's folders)", tighten, row.web_view},
      {"refusing (the downloads' folders)", refuse, row.downloads},
  };
  for (const auto& rule : rules) {
    SCOPED_TRACE(rule.what);
    fresh_root();
    const fs::path path = row.setup(root_);
    const std::optional<fs::path> used = rule.rule(path);
    fs::current_path(saved_folder_);
    EXPECT_EQ(used.has_value(), rule.expected.used);
    if (used) {
      EXPECT_EQ(*used, path);
    }
    EXPECT_EQ(mode_if_there(root_ / row.inspect), rule.expected.mode);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCase, PrivateFolderRules, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvora::base
