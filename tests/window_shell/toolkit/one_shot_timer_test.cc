// The timer the web view's parts wait with: it runs once, a new start replaces the one
// waiting (also from inside its own run), and nothing runs once it is cancelled or gone.
// The test's own thread turns the default context's loop.
#include "toolkit/one_shot_timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace halvora::shell::gtk {
namespace {

// Turns the loop until a timeout of `ms` started now has run: every timer due before it has
// run by then too, however loaded the machine.
void turn_loop_past(guint ms) {
  bool passed = false;
  g_timeout_add(
      ms,
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &passed);
  while (!passed) g_main_context_iteration(nullptr, TRUE);
}

TEST(OneShotTimer, RunsOnceAndASecondStartReplacesTheFirst) {
  struct Case {
    const char* name;
    bool restart;
    bool cancel;
    std::string want;
  };
  const Case cases[] = {
      {"runs once", false, false, "a"},
      {"a second start replaces the first", true, false, "b"},
      {"cancelled", false, true, ""},
      {"restarted, then cancelled", true, true, ""},
  };
  for (const Case& c : cases) {
    std::string ran;
    OneShotTimer timer;
    timer.start(10, [&] { ran += "a"; });
    if (c.restart) timer.start(10, [&] { ran += "b"; });
    if (c.cancel) timer.cancel();
    EXPECT_EQ(timer.pending(), !c.cancel) << c.name;
    turn_loop_past(20);
    EXPECT_EQ(ran, c.want) << c.name;
    EXPECT_FALSE(timer.pending()) << c.name;
  }
}

TEST(OneShotTimer, StartedAgainFromItsOwnRunWaitsAgain) {
  int runs = 0;
  OneShotTimer timer;
  std::function<void()> again = [&] {
    if (++runs < 3) timer.start(5, again);
  };
  timer.start(5, again);
  // Each turn covers one run, which starts the next wait.
  for (int turn = 0; turn < 4; ++turn) turn_loop_past(20);
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(timer.pending());
}

TEST(OneShotTimer, NothingRunsOnceItsOwnerIsGone) {
  bool ran = false;
  {
    auto timer = std::make_unique<OneShotTimer>();
    timer->start(10, [&] { ran = true; });
  }
  turn_loop_past(20);
  EXPECT_FALSE(ran);
}

TEST(OneShotTimer, WhatItRunsMayThrowWithoutReachingTheLoop) {
  OneShotTimer timer;
  timer.start(5, [] { throw std::runtime_error("a part's fault"); });
  turn_loop_past(20);
  EXPECT_FALSE(timer.pending());
}

}  // namespace
}  // namespace halvora::shell::gtk
