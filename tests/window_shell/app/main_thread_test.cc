// Work posted to the main thread from other threads, and the way out of a wait once the
// event loop has ended. The test's own thread plays the main thread and turns the loop.
#include "app/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace halvora::shell::gtk {
namespace {

using namespace std::chrono_literals;

// Turns the default context's loop until `done` holds (false after 10 s).
template <class Done>
bool turn_loop_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::yield();
  }
  return true;
}

void drain_loop() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

class MainThread : public ::testing::Test {
 protected:
  void SetUp() override {
    drain_loop();
    set_main_thread();
  }
  void TearDown() override { drain_loop(); }
};

TEST_F(MainThread, WorkFromManyThreadsRunsOnTheMainThreadAndAnswersEachCaller) {
  constexpr int THREADS = 6;
  constexpr int CALLS = 200;
  const std::thread::id main_id = std::this_thread::get_id();
  std::atomic<int> finished{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < CALLS; ++i) {
        const int asked = t * CALLS + i;
        Result<int> answer = run_on_main_and_wait([&]() -> Result<int> {
          if (std::this_thread::get_id() != main_id) return fail("not on the main thread");
          return asked;
        });
        if (!answer || *answer != asked) ++wrong;
      }
      ++finished;
    });
  }
  EXPECT_TRUE(turn_loop_until([&] { return finished.load() == THREADS; }));
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(MainThread, OnTheMainThreadTheWorkRunsInsideTheCall) {
  Result<int> answer = run_on_main_and_wait([]() -> Result<int> { return 7; });
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, 7);
}

// A thread waiting for work that the loop will never run (the loop has ended) gives up
// with an error; the work does not run later either.
TEST_F(MainThread, AWaitGivesUpWhenTheLoopEndsAndTheWorkNeverRuns) {
  std::atomic<bool> ran{false};
  auto waiting = std::async(std::launch::async, [&] {
    return run_on_main_and_wait([&]() -> Result<int> {
      ran = true;
      return 1;
    });
  });
  // Whether the waiter has posted yet or not, it must come back.
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);  // nobody turns the loop
  mark_main_loop_ended();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  const Result<int> answer = waiting.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "the event loop has ended");
  drain_loop();  // the posted work, if any, finds its caller gone
  EXPECT_FALSE(ran.load());
}

TEST_F(MainThread, AfterTheEndACallReturnsAtOnceWithoutPosting) {
  mark_main_loop_ended();
  std::atomic<bool> ran{false};
  auto answer = std::async(std::launch::async, [&] {
    return run_on_main_and_wait([&]() -> Result<int> {
      ran = true;
      return 1;
    });
  });
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(answer.get());
  EXPECT_FALSE(g_main_context_pending(nullptr));
  EXPECT_FALSE(ran.load());
}

// Work that has started is waited for, even when the loop ends while it runs (a modal
// dialog's nested loop, say).
TEST_F(MainThread, WorkAlreadyRunningWhenTheLoopEndsIsWaitedFor) {
  auto answer = std::async(std::launch::async, [&] {
    return run_on_main_and_wait([&]() -> Result<int> {
      mark_main_loop_ended();
      return 5;
    });
  });
  EXPECT_TRUE(turn_loop_until([&] { return answer.wait_for(0s) == std::future_status::ready; }));
  const Result<int> value = answer.get();
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 5);
}

}  // namespace
}  // namespace halvora::shell::gtk
