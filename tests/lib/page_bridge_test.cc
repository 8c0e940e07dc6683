// The shell's side of the page bridge: which titles are signals, and what each does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <halvora/desktop/page_bridge.h>
#include <halvora/desktop/print.h>

#include "fake_window_shell.h"
#include "wait.h"

namespace halvora::desktop {
namespace {

using testing::FakeOpener;
using testing::FakeWebView;

// An empty `opened` together with a false `prints` describes a title that must be ignored
// altogether.
struct TitleRow {
  std::string name;
  std::string title;
  std::optional<std::string> opened;  // the address handed to the opener
  bool prints = false;                // a print request starts
};

std::vector<TitleRow> title_rows() {
  return {
      {"ordinary_title", "Projeler - Halvora", {}, false},
      {"empty_title", "", {}, false},
      // The print signal, and only exactly it.
      {"print_signal", "__halvora_print__", {}, true},
      {"print_signal_with_text_before", "x__halvora_print__", {}, false},
      {"print_signal_with_text_after", "__halvora_print__ ", {}, false},
      {"print_signal_in_capitals", "__HALVORA_PRINT__", {}, false},
      // Open signals with each allowed prefix, the address taken as it stands.
      {"open_https", "__halvora_open__:https://example.com/a b?c=%20#d",
       "https://example.com/a b?c=%20#d", false},
      {"open_mailto", "__halvora_open__:mailto:destek@example.com", "mailto:destek@example.com",
       false},
      {"open_tel", "__halvora_open__:tel:+905551112233", "tel:+905551112233", false},
      {"open_whatsapp", "__halvora_open__:whatsapp://send?phone=905551112233",
       "whatsapp://send?phone=905551112233", false},
      {"open_https_prefix_alone", "__halvora_open__:https:", "https:", false},
      {"open_keeps_trailing_space", "__halvora_open__:https://x ", "https://x ", false},
      // Open signals that open nothing.
      {"open_prefix_alone", "__halvora_open__:", {}, false},
      {"open_http", "__halvora_open__:http://example.com/", {}, false},
      {"open_upper_case_scheme", "__halvora_open__:HTTPS://example.com/", {}, false},
      {"open_leading_space", "__halvora_open__: https://example.com/", {}, false},
      {"open_file", "__halvora_open__:file:///etc/passwd", {}, false},
      {"open_javascript", "__halvora_open__:javascript:alert(1)", {}, false},
      {"open_no_scheme", "__halvora_open__:example.com", {}, false},
      {"open_shorter_than_prefix", "__halvora_open__:http", {}, false},
      {"open_of_print_signal", "__halvora_open__:__halvora_print__", {}, false},
      {"open_prefix_in_capitals", "__HALVORA_OPEN__:https://example.com/", {}, false},
      {"open_prefix_not_at_start", " __halvora_open__:https://example.com/", {}, false},
  };
}

// Each row gets its own opener and view, so every recorded call belongs to the title named in the
// trace.
TEST(HandleTitleChange, DispatchTable) {
  for (const TitleRow& row : title_rows()) {
    SCOPED_TRACE(row.name);
    FakeOpener opener;
    auto view = std::make_shared<FakeWebView>();
    // A print request compares the address at the signal with the one after its delay. One fixed
    // address makes the two equal, so a fallback that ignored the completion would print again and
    // break the last count.
    view->set_current_url("https://app.halvora.com/projeler");

    ::testing::internal::CaptureStderr();
    handle_title_change(opener, view, row.title);
    const std::string err = ::testing::internal::GetCapturedStderr();

    // Turned into a list of none or one, the expectation catches a second opening as well as a
    // wrong address.
    const std::vector<std::string> expected_opened =
        row.opened ? std::vector<std::string>{*row.opened} : std::vector<std::string>{};
    EXPECT_EQ(opener.opened(), expected_opened);
    EXPECT_EQ(err, "");
    const std::vector<std::string> expected_scripts =
        row.prints ? std::vector<std::string>{std::string(TITLE_RESTORE_SCRIPT)}
                   : std::vector<std::string>{};
    EXPECT_EQ(view->scripts(), expected_scripts);  // the title is never touched otherwise
    EXPECT_TRUE(view->navigations().empty());

    // Firing succeeds only if the restore script was sent with a completion, and the print happens
    // inside that call, so the count can be checked straight after it.
    if (row.prints) {
      EXPECT_TRUE(view->fire_completion(0));
      EXPECT_EQ(view->print_calls(), 1);
    }
    // Once the view has been released, the fallback has come and gone, so the count below is
    // final. For the other rows it shows that no print was started late.
    EXPECT_TRUE(testing::release_and_wait(view));
    EXPECT_EQ(view->print_calls(), row.prints ? 1 : 0);
  }
}

// The fake opener records the address before it returns its failure, so both the attempt and the
// reported line can be checked.
TEST(HandleTitleChange, OpenerFailureIsReported) {
  FakeOpener opener;
  opener.set_open_result(shell::fail("no handler for scheme"));
  auto view = std::make_shared<FakeWebView>();

  ::testing::internal::CaptureStderr();
  handle_title_change(opener, view, "__halvora_open__:whatsapp://send?phone=1");
  // The text after the colon is the opener's own error message, passed on unchanged.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Harici adres acilamadi: no handler for scheme\n");
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"whatsapp://send?phone=1"});
}

}  // namespace
}  // namespace halvora::desktop
