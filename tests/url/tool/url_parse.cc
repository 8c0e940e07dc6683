// url-parse: a developer tool. Reads lines from stdin, each a JSON array ["input"] or
// ["input", "base"] (base may also be null), and writes one JSON object per line: the URL's
// API forms, {"failure":true} when parsing fails (also when the base fails), or
// {"error":"..."} for a line that is not such an array. Output line N answers input line N.
#include <halvora/url/url.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace {

using halvora::url::json_string_literal;

std::string describe(const halvora::url::Url& url) {
  const std::pair<const char*, std::string> members[] = {
      {"href", std::string(url.href())},
      {"protocol", url.protocol()},
      {"username", std::string(url.username())},
      {"password", std::string(url.password())},
      {"host", url.host_api()},
      {"hostname", url.hostname()},
      {"port", url.port_api()},
      {"pathname", url.pathname()},
      {"search", url.search()},
      {"hash", url.hash()},
  };
  std::string out = "{";
  for (const auto& [name, value] : members) {
    if (out.size() > 1) out += ',';
    out += json_string_literal(name);
    out += ':';
    out += json_string_literal(value);
  }
  out += '}';
  return out;
}

std::string error(const char* message) {
  return "{\"error\":" + json_string_literal(message) + "}";
}

std::string answer(const std::string& line) {
  nlohmann::json request;
  try {
    request = nlohmann::json::parse(line);
  } catch (const nlohmann::json::exception&) {
    return error("not valid JSON");
  }
  if (!request.is_array() || request.empty() || request.size() > 2 || !request[0].is_string() ||
      (request.size() == 2 && !request[1].is_string() && !request[1].is_null())) {
    return error("expected [\"input\"] or [\"input\", \"base\"]");
  }
  const auto input = request[0].get<std::string>();
  const bool has_base = request.size() == 2 && request[1].is_string();
  const halvora::url::ParseResult url =
      has_base ? halvora::url::parse(input, request[1].get<std::string>())
               : halvora::url::parse(input);
  return url ? describe(*url) : "{\"failure\":true}";
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::cout << answer(line) << '\n' << std::flush;
  }
  return 0;
}
