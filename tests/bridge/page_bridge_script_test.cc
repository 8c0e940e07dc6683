// The page bridge script in a real JavaScript engine, with the shell's reading of the
// titles it sets: a fake document records every change of its title (as the web view
// reports them to the shell), and fake timers run on a virtual clock that the test moves.
#include <jsc/jsc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <halvora/desktop/page_bridge.h>
#include <halvora/desktop/print.h>

namespace halvora::desktop {
namespace {

// The page around the bridge: `document.title` (changes recorded in __titles, a set to
// the same text is no change), setTimeout on the virtual clock __now, and __advance(ms)
// to run the timers that come due, in time order, then call order.
constexpr const char* PAGE = R"js(
var __now = 0, __timers = [], __timerSeq = 0, __titles = [];
var document = {
  _title: "Sayfa",
  get title() { return this._title; },
  set title(value) {
    value = String(value);
    if (value !== this._title) { this._title = value; __titles.push(value); }
  }
};
var window = globalThis;
function setTimeout(fn, ms) {
  __timers.push({ at: __now + Math.max(0, ms | 0), seq: __timerSeq++, fn: fn });
  return __timerSeq;
}
function __advance(ms) {
  var end = __now + ms;
  for (;;) {
    var next = null;
    for (var i = 0; i < __timers.length; i++) {
      var t = __timers[i];
      if (t.at <= end && (!next || t.at < next.at || (t.at === next.at && t.seq < next.seq)))
        next = t;
    }
    if (!next) break;
    __timers.splice(__timers.indexOf(next), 1);
    __now = next.at;
    next.fn();
  }
  __now = end;
}
)js";

class Page {
 public:
  Page() : context_(jsc_context_new()) {
    run(PAGE);
    run(std::string(page_bridge_script()));
  }
  ~Page() { g_object_unref(context_); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Runs `code`; a thrown exception fails the test and gives "".
  std::string run(const std::string& code) {
    JSCValue* value = jsc_context_evaluate(context_, code.c_str(), -1);
    std::string text;
    if (JSCException* exception = jsc_context_get_exception(context_)) {
      ADD_FAILURE() << "script threw: " << jsc_exception_report(exception) << "\n" << code;
      jsc_context_clear_exception(context_);
    } else if (!jsc_value_is_undefined(value)) {
      char* chars = jsc_value_to_string(value);
      text = chars;
      g_free(chars);
    }
    g_object_unref(value);
    return text;
  }

  std::string title() { return run("document.title"); }

  // Every title the page has shown so far, in order.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    const int count = std::stoi(run("__titles.length"));
    for (int i = 0; i < count; ++i) out.push_back(run("__titles[" + std::to_string(i) + "]"));
    return out;
  }

 private:
  JSCContext* context_;
};

// What the shell does with a run of titles: the addresses it opens and the number of print
// requests it starts.
struct ShellReading {
  std::vector<std::string> opened;
  int prints = 0;
};

ShellReading read(const std::vector<std::string>& titles) {
  ShellReading reading;
  for (const std::string& title : titles) {
    const TitleSignal signal = read_title_signal(title);
    if (const auto* open = std::get_if<OpenRequest>(&signal)) {
      reading.opened.emplace_back(open->address);
    } else if (std::holds_alternative<PrintRequest>(signal)) {
      ++reading.prints;
    }
  }
  return reading;
}

const std::string FIRST = "https://example.com/birinci";
const std::string SECOND = "mailto:destek@example.com";

std::string open_call(const std::string& address) {
  return "__hvOpenExternal(\"" + address + "\");";
}

// Two open calls `gap` ms apart: each address opens once, and the page's own title is back
// once the last call's delay has passed.
TEST(PageBridgeScript, TwoOpenCallsOpenEachAddressOnceAndGiveTheTitleBack) {
  for (int gap : {0, 10, 100, 249, 250, 260}) {
    SCOPED_TRACE("calls " + std::to_string(gap) + " ms apart");
    Page page;
    page.run(open_call(FIRST));
    page.run("__advance(" + std::to_string(gap) + ");");
    page.run(open_call(SECOND));
    EXPECT_EQ(page.title(), std::string(OPEN_SIGNAL) + SECOND);  // shows until the delay
    page.run("__advance(249);");
    EXPECT_EQ(page.title(), std::string(OPEN_SIGNAL) + SECOND);
    page.run("__advance(1);");
    EXPECT_EQ(page.title(), "Sayfa");
    page.run("__advance(1000);");

    const ShellReading reading = read(page.titles());
    EXPECT_EQ(reading.opened, (std::vector<std::string>{FIRST, SECOND}));
    EXPECT_EQ(reading.prints, 0);
    EXPECT_EQ(page.title(), "Sayfa");
  }
}

// The title changes the shell sees for whole scenarios.
struct ScenarioRow {
  std::string name;
  std::string script;  // run with the page titled "Sayfa"
  std::vector<std::string> titles;
};

const std::string OPEN_FIRST = std::string(OPEN_SIGNAL) + FIRST;

TEST(PageBridgeScript, TitleChangesTable) {
  const ScenarioRow rows[] = {
      {"one_open_call", open_call(FIRST) + "__advance(1000);", {OPEN_FIRST, "Sayfa"}},
      // Asked twice for the same address while its signal shows: the title has to change
      // for the shell to see the second request.
      {"same_address_twice_within_the_delay",
       open_call(FIRST) + "__advance(10);" + open_call(FIRST) + "__advance(1000);",
       {OPEN_FIRST, "Sayfa", OPEN_FIRST, "Sayfa"}},
      {"page_renames_itself_between_two_calls",
       open_call(FIRST) + "__advance(5); document.title = 'Yeni';" + open_call(SECOND) +
           "__advance(1000);",
       {OPEN_FIRST, "Yeni", std::string(OPEN_SIGNAL) + SECOND, "Yeni"}},
      {"non_text_address_is_converted",
       "__hvOpenExternal({ toString: function () { return 'tel:+90'; } }); __advance(1000);",
       {std::string(OPEN_SIGNAL) + "tel:+90", "Sayfa"}},
      // Print's own timer puts the title back when the shell does not.
      {"print_alone", "print(); __advance(1000);", {std::string(PRINT_SIGNAL), "Sayfa"}},
      {"print_twice_in_a_row",
       "print(); print(); __advance(1000);",
       {std::string(PRINT_SIGNAL), "Sayfa"}},
      {"print_while_an_open_signal_shows",
       open_call(FIRST) + "__advance(10); print(); __advance(1000);",
       {OPEN_FIRST, std::string(PRINT_SIGNAL), "Sayfa"}},
      {"open_while_the_print_signal_shows",
       "print(); __advance(10);" + open_call(FIRST) + "__advance(1000);",
       {std::string(PRINT_SIGNAL), OPEN_FIRST, "Sayfa"}},
  };
  for (const ScenarioRow& row : rows) {
    SCOPED_TRACE(row.name);
    Page page;
    page.run(row.script);
    EXPECT_EQ(page.titles(), row.titles);
  }
}

TEST(PageBridgeScript, MarksTheDesktopAndKeepsThePrintCount) {
  Page page;
  EXPECT_EQ(page.run("String(window.__HV_DESKTOP__ === true)"), "true");
  EXPECT_EQ(page.run("typeof window.__hvPrintSeq"), "undefined");
  page.run("print(); print();");
  EXPECT_EQ(page.run("String(window.__hvPrintSeq)"), "2");
}

// The shell's title restore script, run where the bridge's print call left the page.
TEST(TitleRestoreScript, PutsBackThePageTitleTheBridgeRemembered) {
  struct Row {
    std::string name;
    std::string before;  // run first, with the page titled "Sayfa"
    std::string title;   // after the restore script
  };
  const Row rows[] = {
      {"after_a_print_call", "print();", "Sayfa"},
      {"after_two_print_calls", "print(); print();", "Sayfa"},
      // The open signal is not remembered: the product name stands in.
      {"print_over_an_open_signal", open_call(FIRST) + "print();", "Halvora"},
      {"empty_page_title", "document.title = ''; print();", "Halvora"},
      // A title that is no longer the print signal is left alone.
      {"page_renamed_itself", "print(); document.title = 'Yeni';", "Yeni"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Page page;
    page.run(row.before);
    page.run(std::string(TITLE_RESTORE_SCRIPT));
    EXPECT_EQ(page.title(), row.title);
    page.run("__advance(1000);");  // and the page's own timer does not undo it
    EXPECT_EQ(page.title(), row.title);
  }
}

}  // namespace
}  // namespace halvora::desktop
