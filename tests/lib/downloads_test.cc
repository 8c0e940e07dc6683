// Downloads: the save dialog, the temporary file and the move into place.
#include <halvora/desktop/downloads.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "fake_window_shell.h"

namespace halvora::desktop {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;

std::string read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Downloads : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("hv-downloads-test-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Asks for a download of `url` whose proposal is `proposed`; the user chooses `chosen`.
  bool request(const std::string& url, const fs::path& proposed, std::optional<fs::path> chosen,
               fs::path* destination = nullptr) {
    app_.set_save_dialog_result(chosen);
    shell::DownloadEvent event = shell::DownloadRequested{url, proposed};
    const bool answer = handle_download_event(app_, pending_, view_, event);
    if (destination) *destination = std::get<shell::DownloadRequested>(event).destination;
    return answer;
  }
  void finish(const std::string& url, std::optional<fs::path> path, bool success) {
    shell::DownloadEvent event = shell::DownloadFinished{url, std::move(path), success};
    EXPECT_TRUE(handle_download_event(app_, pending_, view_, event));
  }
  std::size_t pending_count() {
    std::lock_guard lock(pending_.mutex);
    return pending_.entries.size();
  }

  fs::path folder_;
  FakeApp app_;
  PendingDownloads pending_;
  testing::FakeWebView view_;
};

TEST(TemporaryDownloadName, TimeAndChosenFileName) {
  struct Row {
    std::int64_t ns;
    const char* chosen;
    const char* name;
  };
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

TEST_F(Downloads, CancelInTheDialogRefusesAndWritesNothing) {
  fs::path destination;
  EXPECT_FALSE(
      request("https://app.halvora.com/api/r", folder_ / "r.txt", std::nullopt, &destination));
  EXPECT_EQ(destination, folder_ / "r.txt");
  EXPECT_EQ(pending_count(), 0u);
  ASSERT_EQ(app_.save_dialog_calls().size(), 1u);
  EXPECT_EQ(app_.save_dialog_calls()[0].start_folder, folder_);
  EXPECT_EQ(app_.save_dialog_calls()[0].proposed_name, "r.txt");
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(Downloads, ABareProposedNameOpensTheDialogWithoutAStartingFolder) {
  request("https://app.halvora.com/api/r", "r.txt", std::nullopt);
  ASSERT_EQ(app_.save_dialog_calls().size(), 1u);
  EXPECT_FALSE(app_.save_dialog_calls()[0].start_folder.has_value());
  EXPECT_EQ(app_.save_dialog_calls()[0].proposed_name, "r.txt");
}

TEST_F(Downloads, FinishedDownloadIsRenamedIntoPlaceAndRevealed) {
  const fs::path chosen = folder_ / "rapor.txt";
  fs::path temporary;
  ASSERT_TRUE(request("https://app.halvora.com/api/r", folder_ / "x.txt", chosen, &temporary));
  EXPECT_EQ(temporary.parent_path(), fs::temp_directory_path());
  EXPECT_TRUE(temporary.filename().string().starts_with("hv-indirme-"));
  EXPECT_TRUE(temporary.filename().string().ends_with("-rapor.txt"));
  EXPECT_EQ(pending_count(), 1u);

  std::ofstream(temporary) << "icerik";
  ::testing::internal::CaptureStderr();
  finish("https://app.halvora.com/api/r", temporary, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read(chosen), "icerik");
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(app_.fake_opener().revealed(), (std::vector<fs::path>{chosen}));
  EXPECT_EQ(pending_count(), 0u);
}

TEST_F(Downloads, WithoutAReportedPathTheTemporaryFileIsTheSource) {
  const fs::path chosen = folder_ / "a.bin";
  fs::path temporary;
  ASSERT_TRUE(request("u", "a.bin", chosen, &temporary));
  std::ofstream(temporary) << "x";
  finish("u", std::nullopt, true);
  EXPECT_EQ(read(chosen), "x");
  EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(Downloads, AFailedDownloadDeletesItsFileAndLeavesTheChosenPathAlone) {
  const fs::path chosen = folder_ / "keep.txt";
  std::ofstream(chosen) << "older file";
  fs::path temporary;
  ASSERT_TRUE(request("u", "keep.txt", chosen, &temporary));
  std::ofstream(temporary) << "partial";
  ::testing::internal::CaptureStderr();
  finish("u", temporary, false);
  finish("u", std::nullopt, false);  // no entry any more, nothing to do
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(read(chosen), "older file");
  EXPECT_TRUE(app_.fake_opener().revealed().empty());
}

TEST_F(Downloads, WhenTheFileCannotBeMovedItStaysAndNothingIsRevealed) {
  const fs::path chosen = folder_ / "no-such-folder" / "r.txt";
  fs::path temporary;
  ASSERT_TRUE(request("u", "r.txt", chosen, &temporary));
  std::ofstream(temporary) << "data";
  ::testing::internal::CaptureStderr();
  finish("u", temporary, true);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("Indirilen dosya secilen yere tasinamadi: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(read(temporary), "data");
  EXPECT_TRUE(app_.fake_opener().revealed().empty());
  fs::remove(temporary);
}

TEST_F(Downloads, AcrossFileSystemsTheFileIsCopiedWithItsPermissions) {
  // /dev/shm is a file system of its own on Linux: a rename from there fails (EXDEV).
  struct stat shm {
  }, here{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(folder_.c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system to copy across";
  }
  const fs::path chosen = folder_ / "script.sh";
  ASSERT_TRUE(request("u", "script.sh", chosen));
  const fs::path source = "/dev/shm/hv-downloads-test-source";
  std::ofstream(source) << "#!/bin/sh\n";
  fs::permissions(source, fs::perms::owner_all | fs::perms::group_read);
  finish("u", source, true);
  EXPECT_EQ(read(chosen), "#!/bin/sh\n");
  EXPECT_EQ(fs::status(chosen).permissions(), fs::perms::owner_all | fs::perms::group_read);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(app_.fake_opener().revealed(), (std::vector<fs::path>{chosen}));
}

TEST_F(Downloads, AFileAlreadyInPlaceIsOnlyRevealed) {
  const fs::path chosen = folder_ / "yerinde.txt";
  ASSERT_TRUE(request("u", "yerinde.txt", chosen));
  std::ofstream(chosen) << "here";
  finish("u", chosen, true);
  EXPECT_EQ(read(chosen), "here");
  EXPECT_EQ(app_.fake_opener().revealed(), (std::vector<fs::path>{chosen}));
}

TEST_F(Downloads, UnknownDownloadsAreOnlyRevealedWhenTheySucceededWithAPath) {
  finish("never-requested", folder_ / "a", true);
  finish("never-requested", std::nullopt, true);
  finish("never-requested", folder_ / "b", false);
  EXPECT_EQ(app_.fake_opener().revealed(), (std::vector<fs::path>{folder_ / "a"}));
}

TEST_F(Downloads, ARevealThatFailsIsReportedAndTheFileStays) {
  const fs::path chosen = folder_ / "r.txt";
  fs::path temporary;
  ASSERT_TRUE(request("u", "r.txt", chosen, &temporary));
  std::ofstream(temporary) << "data";
  app_.fake_opener().set_reveal_result(std::unexpected(shell::Error{"ServiceUnknown"}));
  ::testing::internal::CaptureStderr();
  finish("u", temporary, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Indirilen dosya Finder'da gosterilemedi: ServiceUnknown\n");
  EXPECT_EQ(read(chosen), "data");
}

}  // namespace
}  // namespace halvora::desktop
