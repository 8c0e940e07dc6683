// What the GTK backend loads again after a crash of the web content process, and after a
// main-frame load that failed for want of the network.
#include "recovery/recovery_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace halvora::shell::recovery {
namespace {

using namespace std::chrono_literals;

// Words instead of enum values make a failed comparison of two lists readable. The switch has no
// default, so a compiler that checks enum switches can point at an action added later.
std::string describe(CrashAction action) {
  switch (action) {
    case CrashAction::reload_shown_page:
      return "reload";
    case CrashAction::load_first_page:
      return "first page";
    case CrashAction::give_up:
      return "give up";
  }
  return "?";
}

// Events on a timeline: "crash" or "back" (a main-frame load committed) at a time in ms.
struct Event {
  // The loop below tests for "crash" alone and takes whatever else stands here as a committed
  // load, so a misspelt "crash" would silently become a page's return.
  const char* what;
  // Counted from the start of the row, not from the event before.
  int at_ms;
};

// The window is 5000 ms from the page's return. With the return at 1000, a crash at 5999 is 4999
// ms later and continues the run, while one at 6000 is outside and starts a new run with a reload.
// If no page came back after the last crash, the run goes on however late the next crash is, even
// after 60000 ms.
TEST(CrashRecovery, ReloadsOnceThenTheFirstPageThenGivesUpWhileCrashesComeSoon) {
  struct Row {
    std::string name;
    std::vector<Event> events;
    std::vector<std::string> actions;  // one per crash
  };
  const Row rows[] = {
      {"one_crash", {{"crash", 0}}, {"reload"}},
      {"again_soon_after_the_page_came_back",
       {{"crash", 0}, {"back", 1000}, {"crash", 2500}},
       {"reload", "first page"}},
      // However slow the reload, the window runs from the page's return.
      {"slow_reload_then_again_soon",
       {{"crash", 0}, {"back", 9000}, {"crash", 9500}},
       {"reload", "first page"}},
      {"again_before_the_page_came_back",
       {{"crash", 0}, {"crash", 60000}},
       {"reload", "first page"}},
      {"three_in_a_row",
       {{"crash", 0}, {"back", 1000}, {"crash", 1500}, {"back", 2500}, {"crash", 3000}},
       {"reload", "first page", "give up"}},
      {"just_inside_the_window",
       {{"crash", 0}, {"back", 1000}, {"crash", 5999}},
       {"reload", "first page"}},
      {"at_the_window_a_new_run",
       {{"crash", 0}, {"back", 1000}, {"crash", 6000}},
       {"reload", "reload"}},
      {"quiet_spell_starts_over",
       {{"crash", 0}, {"back", 1000}, {"crash", 2000}, {"back", 3000}, {"crash", 60000}},
       {"reload", "first page", "reload"}},
      {"pages_before_any_crash_change_nothing",
       {{"back", 0}, {"back", 1000}, {"crash", 1500}},
       {"reload"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new object for each row, since the run of crashes is state that would otherwise carry over
    // into the next row.
    CrashRecovery recovery;
    // Read once and used as the origin of the row. The policy is handed its times, so the
    // 60-second rows need no waiting.
    const auto start = CrashRecovery::Clock::now();
    std::vector<std::string> actions;
    for (const Event& event : row.events) {
      const auto at = start + std::chrono::milliseconds(event.at_ms);
      // Made a std::string so that the characters are compared; `==` on two `const char*` would
      // compare addresses.
      if (std::string(event.what) == "crash") {
        // Only crashes yield an action, so the list can be shorter than the events; committed
        // loads just change the state that the next crash is judged by.
        actions.push_back(describe(recovery.on_crash(at)));
      } else {
        recovery.load_committed(at);
      }
    }
    EXPECT_EQ(actions, row.actions);
  }
}

// At namespace scope the lambdas further down can use these without capturing them, which they
// must not do to convert to plain function pointers.
const std::string PAGE = "https://app.halvora.com/projeler";
const std::string OTHER = "https://app.halvora.com/projeler/2";

TEST(OfflineRetry, RetriesTheFailedAddressOnceWhenTheNetworkComesBack) {
  OfflineRetry retry;
  retry.load_failed(PAGE, true);
  // News that the network is still away must not use up the wait; the next line still gets the
  // address.
  EXPECT_EQ(retry.network_changed(false), std::nullopt);
  // Handing out the address also ends the wait, so several change notices in a row cause one load
  // and not several.
  EXPECT_EQ(retry.network_changed(true), PAGE);
  EXPECT_EQ(retry.network_changed(true), std::nullopt);  // once per failure
  retry.load_failed(PAGE, true);                         // and again after a new failure
  EXPECT_EQ(retry.network_changed(true), PAGE);
}

TEST(OfflineRetry, WaitsForNothingInTheseCases) {
  struct Row {
    std::string name;
    // A plain function pointer, so each lambda gets the object as its argument and captures
    // nothing.
    void (*before)(OfflineRetry&);
  };
  const Row rows[] = {
      {"nothing_failed", [](OfflineRetry&) {}},
      {"failure_not_for_the_network", [](OfflineRetry& r) { r.load_failed(PAGE, false); }},
      {"a_later_failure_not_for_the_network",
       [](OfflineRetry& r) {
         r.load_failed(PAGE, true);
         // The newer failure replaces the older one even though it waits for nothing itself: the
         // user has gone on to another address, and PAGE must not come back over it.
         r.load_failed(OTHER, false);
       }},
      {"a_page_loaded_meanwhile",
       [](OfflineRetry& r) {
         r.load_failed(PAGE, true);
         // The call takes no address: whichever page was committed, the wait is over.
         r.load_committed();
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
  // One address is held at a time, so PAGE is forgotten and not queued behind OTHER.
  EXPECT_EQ(retry.network_changed(true), OTHER);
}

// The wait doubles from 2 seconds and is capped at 60: after 32 would come 64, so the sixth
// failure and those after it wait 60. `first` marks the start of a run, so a caller can tell a new
// failure from a repeated one.
TEST(BackOffRetry, WaitsLongerForEachFailureOfTheSameAddressInARow) {
  BackOffRetry retry;
  std::vector<long> delays;
  std::vector<bool> firsts;
  // Eight failures reach the cap at the sixth and then show twice more that the wait stays there.
  for (int i = 0; i < 8; ++i) {
    const BackOffRetry::Step step = retry.load_failed(PAGE);
    delays.push_back(static_cast<long>(step.delay.count()));
    firsts.push_back(step.first);
  }
  EXPECT_EQ(delays, (std::vector<long>{2, 4, 8, 16, 32, 60, 60, 60}));
  EXPECT_EQ(firsts, (std::vector<bool>{true, false, false, false, false, false, false, false}));

  // Another address, or a stop (a page came back), starts again from the shortest wait.
  EXPECT_EQ(retry.load_failed(OTHER).delay, 2s);
  // PAGE had eight failures before, yet it counts as first again: the one failure of OTHER in
  // between ended its run.
  EXPECT_TRUE(retry.load_failed(PAGE).first);
  // The second failure in a row; without the stop the next wait would be 8 seconds.
  retry.load_failed(PAGE);
  retry.stop();
  // With no address left, a timer that still fires would find nothing to load.
  EXPECT_EQ(retry.address(), std::nullopt);
  const BackOffRetry::Step again = retry.load_failed(PAGE);
  EXPECT_EQ(again.delay, 2s);
  EXPECT_TRUE(again.first);
}

}  // namespace
}  // namespace halvora::shell::recovery
