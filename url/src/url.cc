// Url accessors, origin, ParseResult access and JSON string literals.
#include <halvora/url/url.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace halvora::url {

// Reads the parts of a parsed URL out of its one serialized string, href_, by stored offsets, so
// the accessors need no parsing; only the origin of a blob URL parses again. Absent parts are
// marked by HostKind::none, npos or a negative port. The optional-returning accessors keep absent
// apart from empty, while the string-returning ones give an empty string for both. ParseResult
// hands out its Url only when no error is set, and a separate function quotes text for JSON.
std::string_view Url::username() const noexcept {
  if (host_kind_ == HostKind::none) return {};
  return slice(scheme_end_ + 3, username_end_);
}

std::string_view Url::password() const noexcept {
  if (host_kind_ == HostKind::none || username_end_ >= host_start_ || href_[username_end_] != ':') {
    return {};
  }
  return slice(username_end_ + 1, host_start_ - 1);
}

std::optional<std::string_view> Url::host() const noexcept {
  if (host_kind_ == HostKind::none) return std::nullopt;
  return slice(host_start_, host_end_);
}

std::optional<std::uint16_t> Url::port() const noexcept {
  if (port_ < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port_);
}

std::optional<std::string_view> Url::query() const noexcept {
  if (query_start_ == npos) return std::nullopt;
  return slice(query_start_ + 1, fragment_start_ != npos ? fragment_start_ : href_.size());
}

std::optional<std::string_view> Url::fragment() const noexcept {
  if (fragment_start_ == npos) return std::nullopt;
  return slice(fragment_start_ + 1, href_.size());
}

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out(href_, 0, scheme_end_ + 3);                 // "scheme://"
    out.append(href_, host_start_, path_start_ - host_start_);  // host and port
    return out;
  }
  if (s == "blob") {
    // The origin of the URL that the path names, when that is an http(s) URL.
    const ParseResult inner = parse(path());
    // Accepting only http and https here also ends the recursion after one level, since a nested
    // blob URL yields "null".
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return inner->origin();
    }
  }
  return "null";
}

std::string Url::protocol() const { return std::string(slice(0, scheme_end_ + 1)); }

std::string Url::host_api() const {
  if (host_kind_ == HostKind::none) return {};
  // Runs on to path_start_, so a port is included, unlike in hostname().
  return std::string(slice(host_start_, path_start_));
}

std::string Url::hostname() const {
  if (host_kind_ == HostKind::none) return {};
  return std::string(slice(host_start_, host_end_));
}

std::string Url::port_api() const { return port_ < 0 ? std::string() : std::to_string(port_); }

std::string Url::pathname() const { return std::string(path()); }

std::string Url::search() const {
  const auto q = query();
  // A bare "?" gives an empty string, although query() reports it as present.
  if (!q || q->empty()) return {};
  return std::string(slice(query_start_, query_start_ + 1 + q->size()));
}

std::string Url::hash() const {
  const auto f = fragment();
  if (!f || f->empty()) return {};
  return std::string(slice(fragment_start_, href_.size()));
}

const Url& ParseResult::value() const& {
  if (error_ != nullptr) throw std::bad_optional_access();
  return url_;
}

Url&& ParseResult::value() && {
  if (error_ != nullptr) throw std::bad_optional_access();
  return std::move(url_);
}

std::string json_string_literal(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  for (const char ch : utf8) {
    // Without the unsigned type, UTF-8 bytes from 0x80 up could be negative and pass the c < 0x20
    // test; as it is, they are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace halvora::url
