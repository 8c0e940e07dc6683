#include "url_invariants.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvora::url::testing {
namespace {

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// True when view is exactly href[offset, offset + view.size()).
bool is_at(std::string_view href, std::string_view view, std::size_t offset) {
  if (offset > href.size() || view.size() > href.size() - offset) return false;
  return view.empty() ? (view.data() == nullptr ||
                         (view.data() >= href.data() && view.data() <= href.data() + href.size()))
                      : view.data() == href.data() + offset;
}

bool is_ipv4_serialization(std::string_view h) {
  int parts = 0;
  while (true) {
    const std::size_t dot = h.find('.');
    const std::string_view part = h.substr(0, dot);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size() || value > 255 || part.empty() ||
        (part.size() > 1 && part[0] == '0')) {
      return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    h.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace

std::string check_invariants(const Url& url) {
  const std::string_view href = url.href();
  const std::string_view scheme = url.scheme();
  if (scheme.empty() || scheme.data() != href.data()) return "scheme is not at the start";
  if (scheme[0] < 'a' || scheme[0] > 'z') return "scheme does not start with a-z";
  for (char c : scheme) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) {
      return "scheme has a character outside [a-z0-9+-.]";
    }
  }
  if (url.is_special() != is_special_scheme(scheme)) return "is_special() disagrees with scheme";

  // Re-assemble the serialization from the components, checking each view's position.
  std::size_t pos = scheme.size();
  if (href.size() <= pos || href[pos] != ':') return "no ':' after scheme";
  ++pos;
  const auto host = url.host();
  if (host.has_value()) {
    if (href.substr(pos, 2) != "//") return "host without '//'";
    pos += 2;
    const std::string_view user = url.username();
    const std::string_view pass = url.password();
    if (!is_at(href, user, pos)) return "username view misplaced";
    pos += user.size();
    if (!pass.empty()) {
      if (href.substr(pos, 1) != ":") return "no ':' before password";
      ++pos;
      if (!is_at(href, pass, pos)) return "password view misplaced";
      pos += pass.size();
    }
    if (!user.empty() || !pass.empty()) {
      if (href.substr(pos, 1) != "@") return "no '@' after credentials";
      ++pos;
    }
    if (!is_at(href, *host, pos)) return "host view misplaced";
    pos += host->size();
    if (const auto port = url.port()) {
      const std::string digits = ":" + std::to_string(*port);
      if (href.substr(pos, digits.size()) != digits) return "port not serialized after host";
      pos += digits.size();
      if (default_port(scheme) == static_cast<int>(*port)) return "default port kept";
    }
  } else {
    if (!url.username().empty() || !url.password().empty()) return "credentials without host";
    if (url.port().has_value()) return "port without host";
    if (!url.has_opaque_path() && url.path().substr(0, 2) == "//") {
      if (href.substr(pos, 2) != "/.") return "missing '/.' before a path starting with '//'";
      pos += 2;
    }
  }
  const std::string_view path = url.path();
  if (!is_at(href, path, pos)) return "path view misplaced";
  pos += path.size();
  if (const auto query = url.query()) {
    if (href.substr(pos, 1) != "?") return "no '?' before query";
    ++pos;
    if (!is_at(href, *query, pos)) return "query view misplaced";
    pos += query->size();
  }
  if (const auto fragment = url.fragment()) {
    if (href.substr(pos, 1) != "#") return "no '#' before fragment";
    ++pos;
    if (!is_at(href, *fragment, pos)) return "fragment view misplaced";
    pos += fragment->size();
  }
  if (pos != href.size()) return "components do not cover href";

  // Host kind and shape.
  switch (url.host_kind()) {
    case HostKind::none:
      if (host) return "host kind none with a host";
      break;
    case HostKind::empty:
      if (!host || !host->empty()) return "host kind empty with a non-empty host";
      break;
    case HostKind::ipv6:
      if (!host || host->size() < 4 || host->front() != '[' || host->back() != ']') {
        return "IPv6 host without brackets";
      }
      break;
    case HostKind::ipv4:
      if (!host || !is_ipv4_serialization(*host)) return "IPv4 host not a dotted quad";
      break;
    case HostKind::domain:
      if (!host || host->empty() || !url.is_special()) return "domain on a non-special URL";
      for (char c : *host) {
        if (c >= 'A' && c <= 'Z') return "domain with upper case";
      }
      break;
    case HostKind::opaque:
      if (!host || host->empty() || url.is_special()) return "opaque host on a special URL";
      break;
  }
  if (url.is_special()) {
    if (!host) return "special URL without host";
    if (scheme != "file" && host->empty()) return "special non-file URL with empty host";
    if (url.host_kind() == HostKind::opaque) return "special URL with opaque host";
    if (url.has_opaque_path() || path.empty() || path[0] != '/') return "special URL path shape";
  }
  if (scheme == "file" && (url.port() || !url.username().empty() || !url.password().empty())) {
    return "file URL with port or credentials";
  }
  if (url.has_opaque_path()) {
    if (host) return "opaque path with a host";
    if (!path.empty() && path.back() == ' ' && (url.query() || url.fragment())) {
      return "opaque path ends in a space before '?' or '#'";
    }
  } else if (!path.empty() && path[0] != '/') {
    return "list path not starting with '/'";
  } else if (!host && path.empty()) {
    return "no host and an empty list path";
  }

  // The serialization is ASCII without controls; spaces only inside an opaque path.
  for (std::size_t i = 0; i < href.size(); ++i) {
    const auto c = static_cast<unsigned char>(href[i]);
    if (c >= 0x7F || c < 0x20) return "href has a control or non-ASCII byte";
    if (c == ' ') {
      const std::size_t path_start = static_cast<std::size_t>(path.data() - href.data());
      if (!url.has_opaque_path() || i < path_start || i >= path_start + path.size()) {
        return "href has a space outside an opaque path";
      }
    }
  }

  // API forms.
  if (url.protocol() != std::string(scheme) + ":") return "protocol()";
  if (url.hostname() != (host ? std::string(*host) : std::string())) return "hostname()";
  const std::string port_text = url.port() ? std::to_string(*url.port()) : std::string();
  if (url.port_api() != port_text) return "port_api()";
  if (url.host_api() != url.hostname() + (port_text.empty() ? "" : ":" + port_text)) {
    return "host_api()";
  }
  if (url.pathname() != path) return "pathname()";
  const auto query = url.query();
  if (url.search() != (query && !query->empty() ? "?" + std::string(*query) : "")) {
    return "search()";
  }
  const auto fragment = url.fragment();
  if (url.hash() != (fragment && !fragment->empty() ? "#" + std::string(*fragment) : "")) {
    return "hash()";
  }
  return {};
}

std::string check_reparse(const Url& url, const Url* base) {
  const ParseResult again = parse(url.href());
  if (!again) return "href does not parse again: " + std::string(again.error());
  if (again->href() != url.href())
    return "href changes when parsed again: " + std::string(again->href());
  if (base != nullptr) {
    const ParseResult with_base = parse(url.href(), base);
    if (!with_base || with_base->href() != url.href()) return "href changes against the base";
  }
  return {};
}

}  // namespace halvora::url::testing
