// The web view's data and cache folders made private: created 0700, or tightened in place.
#include "web_context/website_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace halvora::shell::gtk {
namespace {

namespace fs = std::filesystem;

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
  ASSERT_EQ(make_private_folder(folder), folder);
  EXPECT_EQ(mode_of(root_ / "share"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST_F(PrivateFolder, AFolderOpenToOthersIsTightenedInPlaceWithItsDataKept) {
  const fs::path folder = root_ / "halvora-desktop";
  fs::create_directories(folder / "storage");
  std::ofstream(folder / "cookies.sqlite") << "rows";
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(make_private_folder(folder), folder);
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
    EXPECT_EQ(make_private_folder(row.folder), std::nullopt);
  }
  EXPECT_EQ(mode_of(root_ / "a-file"), 0644u);
  EXPECT_FALSE(fs::exists(fs::current_path() / "halvora-desktop"));
}

}  // namespace
}  // namespace halvora::shell::gtk
