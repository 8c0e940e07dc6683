// What the GTK backend loads again after a crash of the web content process, and after a
// main-frame load that failed for want of the network.
#include "recovery_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace halvora::shell::gtk {
namespace {

using namespace std::chrono_literals;

// Turns actions into words so that whole lists can be compared and a mismatch is readable.
std::string describe(CrashAction action) {
  switch (action) {
    case CrashAction::reload_shown_page:
      return "reload";
    case CrashAction::load_first_page:
      return "first page";
    case CrashAction::give_up:
      return "give up";
  }
  // Reached only by a value that is none of the enumerators; the function needs a return here
  // because the switch has no default.
  return "?";
}

TEST(CrashRecovery, ReloadsOnceThenTheFirstPageThenGivesUpWhileCrashesComeSoon) {
  struct Row {
    std::string name;
    // Offsets from the start of the row. This policy is told of crashes alone, so its window runs
    // from one crash to the next.
    std::vector<std::chrono::milliseconds> crashes_at;
    std::vector<std::string> actions;
  };
  // The window is 5000 ms: a crash 4999 ms after the last one continues the run, one at 5000
  // starts anew. It is measured from the latest crash, not the first: at 0, 4000, 8000 and 12000
  // each gap is 4000, so the run goes on and stays at "give up". In the last row the gap from 1000
  // to 7000 is 6000, hence a fresh reload.
  const Row rows[] = {
      {"one_crash", {0ms}, {"reload"}},
      {"again_soon", {0ms, 1500ms}, {"reload", "first page"}},
      {"three_in_a_row", {0ms, 1500ms, 3000ms}, {"reload", "first page", "give up"}},
      {"runs_on_while_each_comes_soon",
       {0ms, 4000ms, 8000ms, 12000ms},
       {"reload", "first page", "give up", "give up"}},
      {"just_inside_the_window", {0ms, 4999ms}, {"reload", "first page"}},
      {"at_the_window_a_new_run", {0ms, 5000ms}, {"reload", "reload"}},
      {"quiet_spell_starts_over",
       {0ms, 1000ms, 7000ms, 8000ms},
       {"reload", "first page", "reload", "first page"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CrashRecovery recovery;
    const auto start = CrashRecovery::Clock::now();
    std::vector<std::string> actions;
    // The crashes must be reported in rising order of time, to one object, because each answer
    // depends on the crash before it.
    for (auto at : row.crashes_at) actions.push_back(describe(recovery.on_crash(start + at)));
    EXPECT_EQ(actions, row.actions);
  }
}

const std::string PAGE = "https://app.halvora.com/projeler";
const std::string OTHER = "https://app.halvora.com/projeler/2";

TEST(OfflineRetry, RetriesTheFailedAddressOnceWhenTheNetworkComesBack) {
  OfflineRetry retry;
  retry.load_failed(PAGE, true);
  // A commit of the address that failed leaves the wait in place. Were it taken for a loaded page,
  // the retry would be lost as soon as the error page appeared.
  retry.load_committed(PAGE);  // the web view's error page for it
  // A notice that the network is still away leaves the wait as it was.
  EXPECT_EQ(retry.network_changed(false), std::nullopt);
  EXPECT_EQ(retry.network_changed(true), PAGE);
  EXPECT_EQ(retry.network_changed(true), std::nullopt);  // once per failure
  retry.load_failed(PAGE, true);                         // and again after a new failure
  EXPECT_EQ(retry.network_changed(true), PAGE);
}

TEST(OfflineRetry, WaitsForNothingInTheseCases) {
  struct Row {
    std::string name;
    // A function pointer takes only lambdas without captures; PAGE and OTHER are at namespace
    // scope and need none.
    void (*before)(OfflineRetry&);
  };
  const Row rows[] = {
      {"nothing_failed", [](OfflineRetry&) {}},
      {"failure_not_for_the_network", [](OfflineRetry& r) { r.load_failed(PAGE, false); }},
      {"a_later_failure_not_for_the_network",
       [](OfflineRetry& r) {
         r.load_failed(PAGE, true);
         // A failure with another cause clears the earlier wait and does not just leave it alone.
         r.load_failed(OTHER, false);
       }},
      {"another_page_loaded_meanwhile",
       [](OfflineRetry& r) {
         r.load_failed(PAGE, true);
         // A commit counts as a page loaded only because its address differs from the one that
         // failed.
         r.load_committed(OTHER);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OfflineRetry retry;
    row.before(retry);
    EXPECT_EQ(retry.network_changed(true), std::nullopt);
  }
}

TEST(OfflineRetry, TheLatestNetworkFailureIsTheOneRetried) {
  OfflineRetry retry;
  retry.load_failed(PAGE, true);
  retry.load_failed(OTHER, true);
  // The second failure overwrites the first; there is no queue of addresses.
  EXPECT_EQ(retry.network_changed(true), OTHER);
}

}  // namespace
}  // namespace halvora::shell::gtk
