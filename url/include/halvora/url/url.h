// WHATWG URL parsing for Halvora.
//
// parse() runs the basic URL parser of the WHATWG URL Standard (without state override) on
// UTF-8 input and returns an immutable Url whose components are views into one serialized
// buffer. Input may be any bytes: ill-formed UTF-8 is read as U+FFFD, as the Encoding
// Standard's UTF-8 decoder does. Functions here are safe to call from several threads at once.
#ifndef HALVORA_URL_URL_H_
#define HALVORA_URL_URL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace halvora::url {

enum class HostKind : std::uint8_t { none, empty, domain, ipv4, ipv6, opaque };

class Url;
class ParseResult;

namespace detail {
class Parser;
}  // namespace detail

// An absolute URL as the WHATWG URL Standard serializes it. Immutable; cheap to move.
class Url {
 public:
  Url(const Url&) = default;
  Url(Url&&) noexcept = default;
  Url& operator=(const Url&) = default;
  Url& operator=(Url&&) noexcept = default;
  ~Url() = default;

  // The whole serialization.
  std::string_view href() const noexcept { return href_; }
  // Lower case, without the trailing ':'.
  std::string_view scheme() const noexcept { return slice(0, scheme_end_); }
  // Percent-encoded, as serialized; empty when there is none.
  std::string_view username() const noexcept;
  std::string_view password() const noexcept;
  // The serialized host (an IPv6 address keeps its brackets); nullopt when the URL has no host,
  // "" for an empty host (as in "file:///x").
  std::optional<std::string_view> host() const noexcept;
  HostKind host_kind() const noexcept { return host_kind_; }
  // nullopt when absent; a scheme's default port is never stored.
  std::optional<std::uint16_t> port() const noexcept;
  // The serialized path: "/a/b" for a list path, the string itself for an opaque path.
  std::string_view path() const noexcept { return slice(path_start_, path_end()); }
  bool has_opaque_path() const noexcept { return opaque_path_; }
  // Without the leading '?' / '#'; nullopt when absent, "" when present but empty.
  std::optional<std::string_view> query() const noexcept;
  std::optional<std::string_view> fragment() const noexcept;
  // ASCII serialization of the URL's origin; "null" for an opaque origin.
  std::string origin() const;
  bool is_special() const noexcept { return special_; }

  // The forms a browser's URL object shows.
  std::string protocol() const;  // "https:"
  std::string host_api() const;  // "example.com:8080", "" without a host
  std::string hostname() const;  // "example.com", "" without a host
  std::string port_api() const;  // "8080" or ""
  std::string pathname() const;  // same text as path()
  std::string search() const;    // "?q" or "" (also "" for an empty query)
  std::string hash() const;      // "#f" or "" (also "" for an empty fragment)

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

 private:
  friend class detail::Parser;
  friend class ParseResult;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  Url() = default;
  std::string_view slice(std::size_t begin, std::size_t end) const noexcept {
    return std::string_view(href_).substr(begin, end - begin);
  }
  std::size_t path_end() const noexcept {
    return query_start_ != npos ? query_start_
                                : (fragment_start_ != npos ? fragment_start_ : href_.size());
  }

  // Layout of href_ (offsets index into it):
  //   scheme ':' ['//' [username [':' password] '@'] host [':' port]] ['/.'] path
  //   ['?' query] ['#' fragment]
  // scheme_end_ is the index of the ':' after the scheme. Without a host, username_end_,
  // host_start_ and host_end_ all equal scheme_end_ + 1.
  std::string href_;
  std::size_t scheme_end_ = 0;
  std::size_t username_end_ = 0;
  std::size_t host_start_ = 0;
  std::size_t host_end_ = 0;
  std::size_t path_start_ = 0;
  std::size_t query_start_ = npos;     // index of '?', or npos
  std::size_t fragment_start_ = npos;  // index of '#', or npos
  std::int32_t port_ = -1;             // -1 when absent
  HostKind host_kind_ = HostKind::none;
  bool opaque_path_ = false;
  bool special_ = false;
};

// Either a Url or a failure with a short printable description.
class ParseResult {
 public:
  explicit operator bool() const noexcept { return error_ == nullptr; }
  bool has_value() const noexcept { return error_ == nullptr; }
  // Throws std::bad_optional_access on a failure.
  const Url& value() const&;
  Url&& value() &&;
  // Unchecked access; only valid when has_value().
  const Url& operator*() const& noexcept { return url_; }
  const Url* operator->() const noexcept { return &url_; }
  // Empty when has_value().
  std::string_view error() const noexcept { return error_ ? error_ : std::string_view(); }

 private:
  friend class detail::Parser;
  explicit ParseResult(Url&& url) noexcept : url_(std::move(url)) {}
  explicit ParseResult(const char* error) noexcept : error_(error) {}

  Url url_;
  const char* error_ = nullptr;
};

// Parses input, relative to base when given. Never throws for bad input (std::bad_alloc may
// still propagate).
ParseResult parse(std::string_view input, const Url* base = nullptr);
// Parses base first; when base fails, the result is a failure.
ParseResult parse(std::string_view input, std::string_view base);

// A JSON string literal for utf8: quotes, '"' and '\\' escaped, controls below U+0020 as
// \b \f \n \r \t or \u00XX; everything else (including '/') copied unchanged.
std::string json_string_literal(std::string_view utf8);

}  // namespace halvora::url

#endif  // HALVORA_URL_URL_H_
