#include "commands/channel.h"

#include <memory>
#include <optional>

#include <halvora/config/capability.h>
#include <halvora/url/url.h>

namespace halvora::shell::commands {

bool json_nesting_exceeds(std::string_view json, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Result<Json> parse_arguments(std::string_view json) {
  if (json.empty()) return Json::object();
  if (json_nesting_exceeds(json, MAX_ARGUMENT_DEPTH)) {
    return fail("the arguments are nested too deeply");
  }
  Json parsed = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return fail("the arguments are not valid JSON");
  if (!parsed.is_object()) return fail("the arguments must be a JSON object");
  return parsed;
}

EncodedAnswer encode_answer(const Result<Json>& answer) {
  try {
    if (answer) {
      return {true, answer->dump(-1, ' ', false, Json::error_handler_t::replace)};
    }
    return {false, answer.error().message};
  } catch (...) {
    return {false, "the answer could not be encoded"};
  }
}

Reply reply_once(Reply send, std::string fallback) {
  // Shared by every copy of the Reply: the answer goes out once, and the last copy to go
  // answers the fallback if nobody answered.
  struct Once {
    Reply send;
    std::string fallback;
    bool answered = false;
    ~Once() {
      if (!answered && send) {
        try {
          send(fail(std::move(fallback)));
        } catch (...) {
        }
      }
    }
  };
  auto once = std::make_shared<Once>();  // built in place: a copy would answer on its own
  once->send = std::move(send);
  once->fallback = std::move(fallback);
  return [once](Result<Json> answer) {
    if (once->answered) return;
    once->answered = true;
    if (once->send) once->send(std::move(answer));
  };
}

std::string refusal_message(std::string_view command) {
  return std::string(command) + " is not allowed on this page";
}

void Dispatcher::dispatch(const Call& call, Reply reply) const {
  reply = reply_once(std::move(reply));
  try {
    // The sender as the web view tells it; a page address that does not parse is nobody's.
    // A document whose own origin is not its address's (an opaque one: a CSP sandbox, a
    // sandboxed document, an error page) is nobody's either.
    auto page = url::parse(call.page_url);
    if (!page || call.page_origin == "null" || call.page_origin != page->origin()) {
      reply(fail(refusal_message(call.command)));
      return;
    }
    const config::CallVerdict verdict = config::check_call(
        config_.capability, config_, call.command, call.window_label, call.web_view_label, *page);
    if (!verdict.allowed) {
      reply(fail(refusal_message(call.command)));
      return;
    }
    const Command* command = commands_.find(call.command);
    if (command == nullptr || !*command) {
      reply(fail(call.command + " is not available"));
      return;
    }
    auto args = parse_arguments(call.args_json);
    if (!args) {
      reply(std::unexpected(args.error()));
      return;
    }
    CallContext context{call.window_label, call.web_view_label, std::move(page).value(),
                        verdict.scopes};
    (*command)(context, *args, reply);
  } catch (const std::exception& error) {
    reply(fail(std::string("the command failed: ") + error.what()));
  } catch (...) {
    reply(fail("the command failed"));
  }
}

}  // namespace halvora::shell::commands
