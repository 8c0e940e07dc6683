// Print requests, driven step by step through the fake web view: the restore completion
// and the fallback wait race for one flag, and the dialog opens at most once per request.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <halvora/desktop/print.h>

#include "fake_window_shell.h"
#include "wait.h"

namespace halvora::desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeWebView;
using testing::parse_url;
using testing::release_and_wait;
using testing::wait_until;

const std::string PAGE = "https://app.halvora.com/projeler/1";
const std::string OTHER_PAGE = "https://app.halvora.com/projeler/2";

shell::Result<url::Url> address_or_failure(const std::optional<std::string>& address) {
  if (!address) return shell::fail("address unreadable");
  return parse_url(*address);
}

class PrintRequest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Every request's fallback thread has let go of the view before the next test.
    EXPECT_TRUE(release_and_wait(view));
  }

  // The first address read answers at once; later reads (the fallback's) wait until
  // open_gate() and then answer `later`.
  void gate_later_reads(std::optional<std::string> first, std::optional<std::string> later) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    std::shared_future<void> opened = gate_.get_future().share();
    view->set_current_url_function([=]() -> shell::Result<url::Url> {
      if (calls->fetch_add(1) == 0) return address_or_failure(first);
      opened.wait();
      return address_or_failure(later);
    });
  }
  void open_gate() { gate_.set_value(); }

  std::shared_ptr<FakeWebView> view = std::make_shared<FakeWebView>();

 private:
  std::promise<void> gate_;
};

TEST_F(PrintRequest, CompletionFirstPrintsOnceAndTheFallbackDoesNothing) {
  gate_later_reads(PAGE, PAGE);  // the fallback would print too, if it could

  const auto started = std::chrono::steady_clock::now();
  const auto flag = start_print_request(view);
  EXPECT_LT(std::chrono::steady_clock::now() - started, PRINT_FALLBACK_DELAY);  // no waiting

  const auto evaluations = view->evaluations();
  ASSERT_EQ(evaluations.size(), 1u);
  // What the script does to a page is checked in JavaScriptCore (the bridge's tests).
  EXPECT_EQ(evaluations[0].script, TITLE_RESTORE_SCRIPT);
  EXPECT_TRUE(evaluations[0].with_completion);
  EXPECT_EQ(view->print_calls(), 0);
  EXPECT_FALSE(flag->load());

  ASSERT_TRUE(view->fire_completion(0, ""));  // the result is ignored
  EXPECT_EQ(view->print_calls(), 1);
  EXPECT_TRUE(flag->load());

  ASSERT_TRUE(view->wait_for_current_url_calls(2, testing::GENEROUS_TIMEOUT));
  open_gate();
  ASSERT_TRUE(release_and_wait(view));
  EXPECT_EQ(view->print_calls(), 1);
}

struct FallbackRow {
  std::string name;
  std::optional<std::string> at_signal;   // nullopt: the read failed
  std::optional<std::string> after_wait;  // nullopt: the read failed
  bool prints;
};

void PrintTo(const FallbackRow& row, std::ostream* os) { *os << row.name; }

class PrintFallback : public PrintRequest, public ::testing::WithParamInterface<FallbackRow> {};

TEST_P(PrintFallback, DecidesAfterTheDelayAndALateCompletionDoesNothing) {
  const FallbackRow& row = GetParam();
  view->queue_current_url(address_or_failure(row.at_signal));
  view->queue_current_url(address_or_failure(row.after_wait));

  ::testing::internal::CaptureStderr();
  const auto started = std::chrono::steady_clock::now();
  const auto flag = start_print_request(view);
  ASSERT_TRUE(wait_until([&] { return flag->load(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, PRINT_FALLBACK_DELAY);

  EXPECT_TRUE(view->fire_completion(0));  // late: the request is already over
  ASSERT_TRUE(release_and_wait(view));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // read failures are not reported
  EXPECT_EQ(view->current_url_calls(), 2);
  EXPECT_EQ(view->print_calls(), row.prints ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PrintFallback,
    ::testing::Values(FallbackRow{"same_address", PAGE, PAGE, true},
                      FallbackRow{"both_reads_failed", std::nullopt, std::nullopt, true},
                      FallbackRow{"address_changed", PAGE, OTHER_PAGE, false},
                      FallbackRow{"fragment_only_changed", PAGE, PAGE + "#yorum", false},
                      FallbackRow{"query_only_changed", PAGE, PAGE + "?sekme=2", false},
                      FallbackRow{"first_read_failed", std::nullopt, PAGE, false},
                      FallbackRow{"second_read_failed", PAGE, std::nullopt, false}),
    [](const ::testing::TestParamInfo<FallbackRow>& info) { return info.param.name; });

TEST_F(PrintRequest, RefusedEvaluationReportsAndPrintsAtOnceWithoutFallback) {
  view->set_evaluate_result(shell::fail("web view closed"));
  view->set_current_url(PAGE);

  ::testing::internal::CaptureStderr();
  const auto flag = start_print_request(view);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Baslik geri konamadi: web view closed\n");

  EXPECT_EQ(view->print_calls(), 1);
  EXPECT_TRUE(flag->load());
  EXPECT_EQ(view->current_url_calls(), 0);
  EXPECT_EQ(view.use_count(), 1);  // no fallback thread holds the view
}

TEST_F(PrintRequest, RefusedEvaluationAndFailingPrintGiveBothLinesInOrder) {
  view->set_evaluate_result(shell::fail("web view closed"));
  view->set_print_result(shell::fail("print operation unavailable"));

  ::testing::internal::CaptureStderr();
  start_print_request(view);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Baslik geri konamadi: web view closed\n"
            "Yazdirma penceresi acilamadi: print operation unavailable\n");
  EXPECT_EQ(view->print_calls(), 1);
}

TEST_F(PrintRequest, FailingPrintIsReportedOnceAndNotRetried) {
  view->set_current_url(PAGE);
  view->set_print_result(shell::fail("print operation unavailable"));

  ::testing::internal::CaptureStderr();
  start_print_request(view);
  ASSERT_TRUE(view->fire_completion(0));
  ASSERT_TRUE(release_and_wait(view));  // the fallback has come and gone
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Yazdirma penceresi acilamadi: print operation unavailable\n");
  EXPECT_EQ(view->print_calls(), 1);
}

TEST_F(PrintRequest, TwoRequestsInARowEachPrintOnce) {
  view->set_current_url(PAGE);
  const auto first = start_print_request(view);
  const auto second = start_print_request(view);
  ASSERT_EQ(view->pending_completions(), 2u);

  ASSERT_TRUE(view->fire_completion(0));  // the first by its completion
  EXPECT_EQ(view->print_calls(), 1);
  ASSERT_TRUE(view->wait_for_print_calls(2, testing::GENEROUS_TIMEOUT));  // the second by its
  ASSERT_TRUE(wait_until([&] { return second->load(); }));                // fallback
  EXPECT_TRUE(view->fire_completion(1));

  ASSERT_TRUE(release_and_wait(view));
  EXPECT_TRUE(first->load());
  EXPECT_EQ(view->print_calls(), 2);
}

TEST(OpenPrintPanelOnce, PrintsOnlyForTheFirstCaller) {
  FakeWebView view;
  std::atomic<bool> handled{false};
  open_print_panel_once(view, handled);
  open_print_panel_once(view, handled);
  EXPECT_TRUE(handled.load());
  EXPECT_EQ(view.print_calls(), 1);

  std::atomic<bool> cancelled{true};
  open_print_panel_once(view, cancelled);
  EXPECT_EQ(view.print_calls(), 1);
}

// Threads released together by a barrier call open_print_panel_once on one request's
// flag, round after round: exactly one of them prints each time. The fake's print yields
// the processor, so that a flag tested before the print and set after it lets a second
// thread through nearly every round; one read and then set at once lets two through now
// and then over the many rounds.
TEST(PrintRace, ThreadsReleasedTogetherPrintOncePerRequest) {
  constexpr int THREADS = 4;
  constexpr int ROUNDS = 20'000;
  FakeWebView view;
  view.set_print_function([] { std::this_thread::yield(); });
  std::vector<std::atomic<bool>> flags(ROUNDS);
  std::barrier start_line(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < ROUNDS; ++round) {
        start_line.arrive_and_wait();
        open_print_panel_once(view, flags[round]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(view.print_calls(), ROUNDS);
}

// The restore completion (this thread) and the fallback's decision (its own thread) meet
// at the same moment: each fallback is held at its second address read until this thread
// is ready to fire the completion, then both go at once. Every request prints once.
TEST(PrintRace, CompletionAndFallbackAtTheSameMomentPrintExactlyOncePerRequest) {
  constexpr int REQUESTS = 200;
  std::vector<std::shared_ptr<FakeWebView>> views;
  std::vector<std::shared_ptr<std::latch>> meetings;  // each also kept by its view
  for (int i = 0; i < REQUESTS; ++i) {
    views.push_back(std::make_shared<FakeWebView>());
    meetings.push_back(std::make_shared<std::latch>(2));
    std::shared_ptr<std::latch> meeting = meetings.back();
    auto reads = std::make_shared<std::atomic<int>>(0);
    views.back()->set_current_url_function([meeting, reads]() -> shell::Result<url::Url> {
      if (reads->fetch_add(1) == 1) meeting->arrive_and_wait();  // the fallback's read
      return parse_url(PAGE);
    });
  }

  for (const auto& view : views) start_print_request(view);
  for (int i = 0; i < REQUESTS; ++i) {
    meetings[i]->arrive_and_wait();
    EXPECT_TRUE(views[i]->fire_completion(0));
  }

  for (int i = 0; i < REQUESTS; ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    ASSERT_TRUE(release_and_wait(views[i]));
    EXPECT_EQ(views[i]->print_calls(), 1);
  }
}

}  // namespace
}  // namespace halvora::desktop
