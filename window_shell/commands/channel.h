#pragma once
// The page command channel's dispatcher: every call a page makes arrives here with what
// the web view (never the page) says about its sender, goes through the call check, and
// only then reaches a command. The backend carries calls in and answers out; this is the
// part every backend shares.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <halvora/config/shell_config.h>
#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

// One call as the backend received it.
struct Call {
  std::string command;    // "plugin:<service>|<name>", from the page
  std::string args_json;  // the arguments as JSON text, from the page
  // From the toolkit: the labels of the window and web view the page is shown in, and
  // the address of the document that called.
  std::string window_label;
  std::string web_view_label;
  std::string page_url;
  // The calling document's security origin, serialised ("null" when opaque). A call is
  // refused unless it is the origin of page_url.
  std::string page_origin;
};

// Nested arrays and objects deeper than this are refused before they are parsed, so that
// nothing later (answers, events) recurses without bound on page data.
inline constexpr std::size_t MAX_ARGUMENT_DEPTH = 128;

// True when `json` nests arrays and objects more than `limit` deep (strings are skipped).
bool json_nesting_exceeds(std::string_view json, std::size_t limit);

// Parses call arguments: a JSON object, at most MAX_ARGUMENT_DEPTH deep. Empty text is
// an empty object.
Result<Json> parse_arguments(std::string_view json);

// An answer as the backend sends it back: `ok` with the JSON text of the value, or not
// `ok` with the error's text. Never throws: invalid UTF-8 in texts is replaced.
struct EncodedAnswer {
  bool ok = false;
  std::string text;
};
EncodedAnswer encode_answer(const Result<Json>& answer);

// A Reply that passes on the first answer only, and answers `fallback` when every copy
// of it is dropped without an answer, so that a page's promise always settles.
Reply reply_once(Reply send, std::string fallback = "the command gave no answer");

// The text of a refused call.
std::string refusal_message(std::string_view command);

class Dispatcher {
 public:
  // `config` (its capability and front end) and `commands` must outlive the dispatcher.
  Dispatcher(const config::ShellConfig& config, const CommandTable& commands)
      : config_(config), commands_(commands) {}

  // Checks `call` and runs its command, which answers through `reply` exactly once (now or
  // later). A refused call is answered with refusal_message() and never reaches the
  // command; bad arguments and a command that throws are error answers.
  void dispatch(const Call& call, Reply reply) const;

 private:
  const config::ShellConfig& config_;
  const CommandTable& commands_;
};

}  // namespace halvora::shell::commands
