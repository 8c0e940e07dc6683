// The dispatcher: the call check wired to the channel (refused calls never reach a
// command; the scopes the check finds reach the command), argument parsing, answers.

#include "commands/channel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <halvora/config/shell_config.h>

namespace halvora::shell::commands {
namespace {

// Built on first use and then shared by the tests here. They run against what build_shell_config()
// returns, so changing the granted commands, windows or origins there can change the results
// expected below.
const config::ShellConfig& shell_config() {
  static const config::ShellConfig config = config::build_shell_config();
  return config;
}

// What the web process reports as the origin of a document at `page` (no sandbox).
std::string origin_of(const std::string& page) {
  auto parsed = url::parse(page);
  // An address that does not parse gets "null", the same text that an opaque origin serializes to.
  return parsed ? parsed->origin() : "null";
}

const std::string kApp = "https://app.halvora.com/";

// Every command the capability grants, plus a few it does not, recorded when reached.
struct Recorder {
  CommandTable table;
  std::vector<std::string> reached;
  // One entry per reached call, in call order, whereas scope_patterns runs the patterns of all
  // calls together. A refused call adds to none of these lists.
  std::vector<std::size_t> scope_counts;
  std::vector<std::string> scope_patterns;

  Recorder() {
    std::vector<std::string> ids;
    for (const auto& [id, entries] : shell_config().capability.commands) ids.push_back(id);
    // These have handlers although the capability does not grant them. A refusal therefore comes
    // from the check and not from a gap in the table.
    for (const char* extra : {"plugin:window|set_title", "plugin:webview|print",
                              "plugin:opener|reveal_item_in_dir", "plugin:shell|execute"}) {
      ids.push_back(extra);
    }
    for (const std::string& id : ids) {
      // The handler captures this, so a Recorder must stay where it was built: a copy's table
      // would still record into the first object. The id is captured by value because the loop
      // variable is gone when the handler runs.
      table.add(id, [this, id](const CallContext& context, const Json&, Reply reply) {
        reached.push_back(id);
        scope_counts.push_back(context.scopes.size());
        for (const auto* scope : context.scopes) {
          for (const auto& p : scope->allow_urls) scope_patterns.push_back(p);
        }
        reply(Json("ran"));
      });
    }
  }

  // The answer is read as soon as dispatch returns, which works because the recorded commands
  // reply inside the call. A reply arriving later would write to a local that no longer exists. A
  // successful answer is JSON text, so "ran" comes back with its quotes.
  std::string dispatch(const Call& call) {
    Dispatcher dispatcher(shell_config(), table);
    std::optional<Result<Json>> answer;
    dispatcher.dispatch(call, [&](Result<Json> r) { answer = std::move(r); });
    if (!answer) return "no answer";
    return answer->has_value() ? (*answer)->dump() : "error: " + answer->error().message;
  }
};

struct CheckCase {
  const char* name;
  const char* command;
  const char* page;
  const char* window;
  bool reaches;
};

class CallCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CallCheckTest, RefusedCallsNeverReachTheCommand) {
  const CheckCase& c = GetParam();
  Recorder recorder;
  // The origin is derived from the page itself, so the two agree in each row and the outcome
  // depends on the page, the window and the command. Origins that disagree have their own test
  // below.
  const std::string answer =
      recorder.dispatch(Call{c.command, "{}", c.window, c.window, c.page, origin_of(c.page)});
  if (c.reaches) {
    EXPECT_EQ(answer, "\"ran\"");
    // Comparing the whole list also shows that the command ran exactly once.
    EXPECT_EQ(recorder.reached, std::vector<std::string>{c.command});
  } else {
    EXPECT_EQ(answer, "error: " + refusal_message(c.command));
    EXPECT_TRUE(recorder.reached.empty());
  }
}

// Port 443 is the default for https, so that address has the same origin as the app root, while
// 8443 remains part of the origin and is refused. The data: and about:blank pages have opaque
// origins. Scheme, host and command name must match exactly: http, the parent domain, a subdomain
// and "APP" are all refused.
INSTANTIATE_TEST_SUITE_P(
    Channel, CallCheckTest,
    ::testing::Values(
        CheckCase{"AppPageAnyPath", "plugin:app|version", "https://app.halvora.com/deep/path?q=1#f",
                  "main", true},
        CheckCase{"AppRoot", "plugin:path|join", "https://app.halvora.com/", "main", true},
        CheckCase{"ExplicitDefaultPort", "plugin:app|version", "https://app.halvora.com:443/x",
                  "main", true},
        CheckCase{"OtherPort", "plugin:app|version", "https://app.halvora.com:8443/", "main",
                  false},
        CheckCase{"PlainHttp", "plugin:app|version", "http://app.halvora.com/", "main", false},
        CheckCase{"Site", "plugin:app|version", "https://halvora.com/", "main", false},
        CheckCase{"Subdomain", "plugin:app|version", "https://x.app.halvora.com/", "main", false},
        CheckCase{"DataDocument", "plugin:app|version", "data:text/html,x", "main", false},
        CheckCase{"AboutBlank", "plugin:app|version", "about:blank", "main", false},
        CheckCase{"UnparsableAddress", "plugin:app|version", "not a url", "main", false},
        CheckCase{"EmptyAddress", "plugin:app|version", "", "main", false},
        CheckCase{"OtherWindow", "plugin:app|version", "https://app.halvora.com/", "second", false},
        CheckCase{"SetTitle", "plugin:window|set_title", "https://app.halvora.com/", "main", false},
        CheckCase{"WebViewPrint", "plugin:webview|print", "https://app.halvora.com/", "main",
                  false},
        CheckCase{"RevealItem", "plugin:opener|reveal_item_in_dir", "https://app.halvora.com/",
                  "main", false},
        CheckCase{"ShellExecute", "plugin:shell|execute", "https://app.halvora.com/", "main",
                  false},
        CheckCase{"Unknown", "plugin:nothing|here", "https://app.halvora.com/", "main", false},
        CheckCase{"CaseMatters", "plugin:APP|version", "https://app.halvora.com/", "main", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Channel, ADocumentWhoseOriginIsNotItsAddressesIsRefused) {
  struct Row {
    const char* name;
    std::string origin;
  };
  const Row rows[] = {
      {"opaque (CSP sandbox, sandboxed document, error page)", "null"},
      {"another origin (alternate content)", "https://halvora.com"},
      {"not told", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Recorder recorder;
    // Address, window and command are ones that pass in the table above, so the reported origin
    // alone causes the refusal.
    EXPECT_EQ(recorder.dispatch(Call{"plugin:app|version", "{}", "main", "main", kApp, row.origin}),
              "error: " + refusal_message("plugin:app|version"));
    EXPECT_TRUE(recorder.reached.empty());
  }
}

TEST(Channel, OpenUrlReceivesTheOpenerScope) {
  Recorder recorder;
  recorder.dispatch(
      Call{"plugin:opener|open_url", "{\"url\":\"x\"}", "main", "main", kApp, origin_of(kApp)});
  recorder.dispatch(Call{"plugin:shell|open", "{}", "main", "main", kApp, origin_of(kApp)});
  // Two entries prove that both calls got through: open_url with one scope, and shell open, which
  // is granted without any. Had the second been refused, the list would be {1}.
  EXPECT_EQ(recorder.scope_counts, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(recorder.scope_patterns, std::vector<std::string>{"https://*"});
}

struct ArgsCase {
  const char* name;
  std::string json;
  std::string expected;  // "ran" or the error text
};

class ArgumentsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ArgumentsTest, OnlyAJsonObjectReachesTheCommand) {
  Recorder recorder;
  const std::string answer = recorder.dispatch(
      Call{"plugin:app|version", GetParam().json, "main", "main", kApp, origin_of(kApp)});
  // A command's answer is JSON and carries quotes; an error is plain text behind the prefix that
  // Recorder::dispatch adds.
  EXPECT_EQ(answer, GetParam().expected == "ran" ? "\"ran\"" : "error: " + GetParam().expected);
}

// Empty text counts as no arguments and still runs, unlike null. The enclosing object adds a level
// to the brackets, so 101 levels pass and 201 are refused. In BracketsInStrings an escaped quote
// sits between two runs of 500 brackets; taking it for the end of the string would count the
// second run as nesting.
INSTANTIATE_TEST_SUITE_P(
    Channel, ArgumentsTest,
    ::testing::Values(
        ArgsCase{"Object", "{\"a\":[1,{\"b\":null}]}", "ran"}, ArgsCase{"Empty", "", "ran"},
        ArgsCase{"Array", "[1,2]", "the arguments must be a JSON object"},
        ArgsCase{"Text", "\"x\"", "the arguments must be a JSON object"},
        ArgsCase{"Null", "null", "the arguments must be a JSON object"},
        ArgsCase{"Broken", "{\"a\":", "the arguments are not valid JSON"},
        ArgsCase{"Trailing", "{} {}", "the arguments are not valid JSON"},
        ArgsCase{"InvalidUtf8", "{\"a\":\"\xff\"}", "the arguments are not valid JSON"},
        ArgsCase{"LoneSurrogate", "{\"a\":\"\\ud800\"}", "the arguments are not valid JSON"},
        ArgsCase{"TooDeep", "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}",
                 "the arguments are nested too deeply"},
        ArgsCase{"DeepButFine", "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}",
                 "ran"},
        ArgsCase{"BracketsInStrings",
                 "{\"a\":\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"}",
                 "ran"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Channel, NestingCountsOnlyStructureOutsideStrings) {
  // The limit is inclusive: two levels do not exceed 2, three do.
  EXPECT_FALSE(json_nesting_exceeds("[[1]]", 2));
  EXPECT_TRUE(json_nesting_exceeds("[[[1]]]", 2));
  // The escaped quote leaves the string open, so the brackets on both sides of it are text and the
  // depth stays 1.
  EXPECT_FALSE(json_nesting_exceeds("[\"[[[\\\"[[[\"]", 1));
  // Here the string does close, and the brackets after it bring the depth to 3. Reading the second
  // backslash as the start of an escape would hide them and leave it at 1.
  EXPECT_TRUE(json_nesting_exceeds("[\"\\\\\",[[1]]]", 2));  // an escaped backslash ends
}

TEST(Channel, ACommandThatThrowsIsAnErrorAnswer) {
  CommandTable table;
  table.add("plugin:app|version",
            [](const CallContext&, const Json&, Reply) { throw std::runtime_error("boom"); });
  Dispatcher dispatcher(shell_config(), table);
  // A list rather than a single value, so that a second answer, for instance from the Reply
  // destroyed while the exception unwinds, would fail the comparison.
  std::vector<std::string> answers;
  dispatcher.dispatch(Call{"plugin:app|version", "{}", "main", "main", kApp, origin_of(kApp)},
                      [&](Result<Json> r) { answers.push_back(r ? "ok" : r.error().message); });
  EXPECT_EQ(answers, std::vector<std::string>{"the command failed: boom"});
}

TEST(Channel, GrantedButMissingCommandIsAnError) {
  // The call passes the check, so the error names the command as not available instead of using
  // the refusal message.
  CommandTable empty;
  Dispatcher dispatcher(shell_config(), empty);
  std::vector<std::string> answers;
  dispatcher.dispatch(Call{"plugin:app|version", "{}", "main", "main", kApp, origin_of(kApp)},
                      [&](Result<Json> r) { answers.push_back(r ? "ok" : r.error().message); });
  EXPECT_EQ(answers, std::vector<std::string>{"plugin:app|version is not available"});
}

TEST(Channel, ReplyOnceAnswersOnceAndAlwaysAnswers) {
  std::vector<std::string> sent;
  auto record = [&](Result<Json> r) { sent.push_back(r ? r->dump() : r.error().message); };
  {
    Reply reply = reply_once(record);
    Reply copy = reply;
    // Copies share one answered state: the first answer, 1, goes out and the 2 sent through the
    // other copy is dropped. Leaving the block then destroys both without adding a fallback.
    copy(Json(1));
    reply(Json(2));
  }
  EXPECT_EQ(sent, std::vector<std::string>{"1"});
  sent.clear();
  {
    // The block matters, because the fallback is sent only when the last copy is destroyed, and
    // that must happen before the list is compared.
    Reply reply = reply_once(record, "dropped");
    Reply copy = reply;
  }
  // Every copy gone without an answer: the fallback goes out, once.
  EXPECT_EQ(sent, std::vector<std::string>{"dropped"});
}

TEST(Channel, AnswersAreEncodedEvenWithInvalidText) {
  const EncodedAnswer ok = encode_answer(Json("a\xff"));
  EXPECT_TRUE(ok.ok);
  // The byte FF is not valid UTF-8 and is replaced by U+FFFD (EF BF BD). With its default settings
  // nlohmann's dump() would throw on it instead.
  EXPECT_EQ(ok.text, "\"a\xEF\xBF\xBD\"");
  const EncodedAnswer error = encode_answer(fail("nope"));
  EXPECT_FALSE(error.ok);
  // An error goes out as the bare message, without JSON quotes, so the ok flag is what tells the
  // two forms apart.
  EXPECT_EQ(error.text, "nope");
}

}  // namespace
}  // namespace halvora::shell::commands
