// The destination the GTK backend proposes for a download.
#include "downloads/downloads.h"

#include <gtest/gtest.h>

#include <fstream>

namespace halvora::shell::gtk {
namespace {

// Runs propose_destination on a real folder under the system's temporary directory, empty when
// each test starts and removed when it ends; touch() puts files there so that their names count as
// taken, and the whole returned path is compared.
class ProposedDestination : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("hv-proposal-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short can leave a folder of the same name, whose files would move the
    // expected counter.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void touch(const std::string& name) { std::ofstream(folder_ / name) << "x"; }
  std::filesystem::path folder_;
};

TEST_F(ProposedDestination, FreeNameIsKept) {
  EXPECT_EQ(propose_destination(folder_, "rapor.tar.gz"), folder_ / "rapor.tar.gz");
}

TEST_F(ProposedDestination, TakenNamesGetACounterBeforeTheFirstDot) {
  touch("rapor.tar.gz");
  touch("rapor (1).tar.gz");
  EXPECT_EQ(propose_destination(folder_, "rapor.tar.gz"), folder_ / "rapor (2).tar.gz");
  touch("README");
  EXPECT_EQ(propose_destination(folder_, "README"), folder_ / "README (1)");
}

TEST_F(ProposedDestination, SuggestedNamesCannotLeaveTheFolder) {
  // Only the last path component survives; ".." and the empty name leave nothing usable and become
  // "download".
  EXPECT_EQ(propose_destination(folder_, "../../etc/passwd"), folder_ / "passwd");
  EXPECT_EQ(propose_destination(folder_, ".."), folder_ / "download");
  EXPECT_EQ(propose_destination(folder_, ""), folder_ / "download");
}

}  // namespace
}  // namespace halvora::shell::gtk
