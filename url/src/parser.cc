// The basic URL parser of the WHATWG URL Standard (no state override), writing the
// serialization straight into the Url's one buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "url_internal.h"

namespace halvora::url {
namespace detail {
namespace {

// Parses a URL, absolute or relative to a base, with a state machine that appends the normalized
// serialization to the result's href_ as it goes. run strips and cleans the input, parse walks it
// with index p, and the helpers of Parser record where components begin and end as offsets into
// href_. Because offsets index the growing text, components must be written in order: scheme,
// authority, path, query, fragment. scheme_ decides how backslashes, hosts, default ports and
// queries are treated, so it must be set before those are read. The first error ends the parse and
// discards the partial URL.
enum class Scheme : std::uint8_t { http, https, ws, wss, ftp, file, other };

// The comparison is case-sensitive, so s must already be in lower case; the scheme state
// lower-cases each character as it writes it.
Scheme classify_scheme(std::string_view s) noexcept {
  switch (s.size()) {
    case 2:
      if (s == "ws") return Scheme::ws;
      break;
    case 3:
      if (s == "wss") return Scheme::wss;
      if (s == "ftp") return Scheme::ftp;
      break;
    case 4:
      if (s == "http") return Scheme::http;
      if (s == "file") return Scheme::file;
      break;
    case 5:
      if (s == "https") return Scheme::https;
      break;
    default:
      break;
  }
  return Scheme::other;
}

// The -1 for the remaining schemes matches no parsed port, so an explicit port after such a scheme
// is written out.
int default_port(Scheme s) noexcept {
  switch (s) {
    case Scheme::http:
    case Scheme::ws:
      return 80;
    case Scheme::https:
    case Scheme::wss:
      return 443;
    case Scheme::ftp:
      return 21;
    default:
      return -1;
  }
}

// Accepts both C: and C|; the path state later turns the second form into the first.
bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_single_dot_segment(std::string_view s) noexcept {
  // Setting bit 0x20 folds E to e, so %2E and %2e both count as a dot.
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

bool is_double_dot_segment(std::string_view s) noexcept {
  auto is_dot = [](std::string_view t) {
    return t == "." || (t.size() == 3 && t[0] == '%' && t[1] == '2' && (t[2] | 0x20) == 'e');
  };
  // A dot takes one or three characters, so a pair takes 2, 4 or 6: two plain dots, one plain and
  // one encoded in either order, or %2e%2e.
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && is_dot(s.substr(1))) || (is_dot(s.substr(0, 3)) && s[3] == '.');
    case 6:
      return is_dot(s.substr(0, 3)) && is_dot(s.substr(3));
    default:
      return false;
  }
}

// Strips leading and trailing C0 control or space.
std::string_view strip_c0_and_space(std::string_view s) noexcept {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

bool is_tab_or_newline(unsigned char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }

// True when s holds an ASCII tab or newline, or ill-formed UTF-8.
bool needs_cleaning(std::string_view s) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  while (n > 0) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (is_tab_or_newline(c)) return true;
      ++p;
      --n;
      continue;
    }
    const int step = utf8_step(p, n);
    if (step < 0) return true;
    p += step;
    n -= static_cast<std::size_t>(step);
  }
  return false;
}

// Removes ASCII tab or newline and replaces ill-formed UTF-8 with U+FFFD.
std::string clean(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  while (n > 0) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (!is_tab_or_newline(c)) out.push_back(static_cast<char>(c));
      ++p;
      --n;
      continue;
    }
    const int step = utf8_step(p, n);
    if (step > 0) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(step));
    } else {
      // One U+FFFD, written in UTF-8, replaces a whole ill-formed unit of -step bytes: for E2 82
      // before a letter, both bytes become one U+FFFD and the letter is kept.
      out += "\xEF\xBF\xBD";
    }
    const auto len = static_cast<std::size_t>(step > 0 ? step : -step);
    p += len;
    n -= len;
  }
  return out;
}

// Cannot clash with input, because at returns bytes as 0 to 255.
constexpr int kEof = -1;

}  // namespace

class Parser {
 public:
  static ParseResult failure(const char* error) noexcept { return ParseResult(error); }

  static ParseResult run(std::string_view raw, const Url* base) {
    // Stripping comes first, so the first and last bytes left are above 0x20, and removing tabs
    // and newlines afterwards exposes no new space at either end.
    std::string_view input = strip_c0_and_space(raw);
    // The parser only views its input, so cleaned must outlive it. It stays empty when the input
    // can be used as it is.
    std::string cleaned;
    if (needs_cleaning(input)) {
      cleaned = clean(input);
      input = cleaned;
    }
    Parser parser(input, base);
    return parser.parse();
  }

 private:
  // Some states expect work done before they are entered: path needs begin_segment, authority
  // needs enter_authority, and host, port and file_host need buffer_start to mark their first
  // character.
  enum class State : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
  };

  Parser(std::string_view input, const Url* base) : in_(input), n_(input.size()), base_(base) {
    // This is only a starting size: percent-encoding can triple a byte, and the string then grows
    // by itself.
    out().reserve(n_ + (base != nullptr ? base->href_.size() : 0) + 8);
  }

  std::string& out() noexcept { return url_.href_; }
  // An index past the end gives kEof, so looking ahead with at(p + 1) needs no bounds check.
  int at(std::size_t i) const noexcept {
    return i < n_ ? static_cast<unsigned char>(in_[i]) : kEof;
  }
  bool special() const noexcept { return scheme_ != Scheme::other; }
  bool is_slash(int c) const noexcept { return c == '/' || (c == '\\' && special()); }

  // Replaces the whole output, so it may only run before anything after the scheme is written. For
  // http:foo with an http base it writes the same text a second time.
  void set_scheme(std::string_view scheme) {
    out().assign(scheme);
    url_.scheme_end_ = out().size();
    out().push_back(':');
    scheme_ = classify_scheme(scheme);
  }

  // Records a null host: no "//" in the serialization.
  void set_null_host() noexcept {
    const std::size_t at = out().size();
    // With all three offsets right after the scheme's colon, the username and host ranges are
    // empty.
    url_.username_end_ = url_.host_start_ = url_.host_end_ = at;
    url_.host_kind_ = HostKind::none;
  }

  void set_empty_host() {
    out() += "//";
    const std::size_t at = out().size();
    url_.username_end_ = url_.host_start_ = url_.host_end_ = at;
    url_.host_kind_ = HostKind::empty;
  }

  // Copies username, password, host and port from the base. The base's "scheme:" equals ours.
  void copy_base_authority() {
    const Url& b = *base_;
    // A base without a host may have a "/." before its path. It is not copied, because end_path
    // adds it again if the new path needs it.
    if (b.host_kind_ == HostKind::none) {
      set_null_host();
      return;
    }
    const std::size_t from = b.scheme_end_ + 1;
    out().append(b.href_, from, b.path_start_ - from);
    // Equal schemes put the copied text at the same positions in both buffers, so the base's
    // offsets hold here unchanged.
    url_.username_end_ = b.username_end_;
    url_.host_start_ = b.host_start_;
    url_.host_end_ = b.host_end_;
    url_.port_ = b.port_;
    url_.host_kind_ = b.host_kind_;
  }

  void begin_path() noexcept { url_.path_start_ = out().size(); }

  void copy_base_path() {
    begin_path();
    const Url& b = *base_;
    out().append(b.href_, b.path_start_, b.path_end() - b.path_start_);
  }

  // A path whose first segment is empty, on a URL without host, gets a "/." prefix so that it
  // does not read as an authority when parsed again.
  void end_path() {
    // The insertion below shifts whatever follows the path, so this must run before a query or
    // fragment offset is taken. The flag turns later calls into no-ops.
    if (path_ended_) return;
    path_ended_ = true;
    if (url_.opaque_path_ || url_.host_kind_ != HostKind::none) return;
    const std::size_t ps = url_.path_start_;
    if (out().size() - ps >= 2 && out()[ps] == '/' && out()[ps + 1] == '/') {
      out().insert(ps, "/.");
      url_.path_start_ += 2;
    }
  }

  void copy_base_query() {
    end_path();
    const Url& b = *base_;
    if (b.query_start_ == Url::npos) return;
    url_.query_start_ = out().size();
    const std::size_t end = b.fragment_start_ != Url::npos ? b.fragment_start_ : b.href_.size();
    // query_start_ points at the '?', so the copy includes it and no separate '?' is written.
    out().append(b.href_, b.query_start_, end - b.query_start_);
  }

  void start_query() {
    end_path();
    url_.query_start_ = out().size();
    out().push_back('?');
  }

  void start_fragment() {
    end_path();
    url_.fragment_start_ = out().size();
    out().push_back('#');
  }

  // Path state keeps its buffer in the output, right after the '/' that starts the segment.
  void begin_segment() {
    out().push_back('/');
    segment_start_ = out().size();
  }

  // "shorten url's path"
  void shorten_path() {
    std::string& o = out();
    const std::size_t ps = url_.path_start_;
    const std::size_t len = o.size() - ps;
    if (len == 0) return;
    if (scheme_ == Scheme::file && len == 3 &&
        is_ascii_alpha(static_cast<unsigned char>(o[ps + 1])) && o[ps + 2] == ':') {
      return;
    }
    // A nonempty path here starts with '/', so the slash found lies inside the path and one
    // segment goes: /a/b becomes /a, and /a becomes empty.
    o.resize(o.rfind('/'));
  }

  // "starts with a Windows drive letter", for the input from index p on.
  bool starts_with_windows_drive_letter(std::size_t p) const noexcept {
    // p must not exceed n_, or the unsigned difference would wrap. At p == n_ the answer is false.
    if (n_ - p < 2 || !is_ascii_alpha(static_cast<unsigned char>(in_[p])) ||
        (in_[p + 1] != ':' && in_[p + 1] != '|')) {
      return false;
    }
    // The drive must be a whole segment: C: and C:/x qualify, C:x does not.
    if (n_ - p == 2) return true;
    const char c = in_[p + 2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
  }

  bool base_is_file() const noexcept { return base_ != nullptr && base_->scheme() == "file"; }

  ParseResult parse();

  std::string_view in_;
  std::size_t n_;
  const Url* base_;
  Url url_;
  Scheme scheme_ = Scheme::other;
  // The segment's '/' stands at segment_start_ - 1, which is where dot segments are cut off.
  std::size_t segment_start_ = 0;
  bool path_ended_ = false;
};

// Each turn handles c in the current state; break consumes it, while continue looks again at
// position p. The end of input gets a turn of its own with c == kEof, in which the open component
// is finished. p never passes n_, which the substr calls rely on.
ParseResult Parser::parse() {
  State state = State::scheme_start;
  std::size_t p = 0;
  std::size_t buffer_start = 0;  // authority, host and port buffers are input ranges
  std::size_t userinfo_start = 0;
  bool at_sign_seen = false;
  // Keeps the colons inside an IPv6 host from being taken for the start of a port.
  bool inside_brackets = false;
  bool password_token_seen = false;
  // Writes the "//" of an authority and starts its buffer at input position `first`.
  auto enter_authority = [&](std::size_t first) {
    out() += "//";
    // Comparing the output size with this later tells whether any credentials were written.
    userinfo_start = out().size();
    buffer_start = first;
    state = State::authority;
  };

  // "decrease pointer by 1" followed by the loop's increase is a `continue` with p unchanged.
  for (;;) {
    const int c = at(p);
    switch (state) {
      case State::scheme_start:
        if (c != kEof && is_ascii_alpha(static_cast<unsigned>(c))) {
          out().push_back(ascii_lower(static_cast<char>(c)));
          state = State::scheme;
          break;
        }
        state = State::no_scheme;
        continue;

      case State::scheme:
        if (c != kEof &&
            (is_ascii_alphanumeric(static_cast<unsigned>(c)) || c == '+' || c == '-' || c == '.')) {
          out().push_back(ascii_lower(static_cast<char>(c)));
          break;
        }
        if (c == ':') {
          url_.scheme_end_ = out().size();
          out().push_back(':');
          scheme_ = classify_scheme(std::string_view(out()).substr(0, url_.scheme_end_));
          if (scheme_ == Scheme::file) {
            state = State::file;
          } else if (special() && base_ != nullptr && base_->scheme() == url_.scheme()) {
            state = State::special_relative_or_authority;
          } else if (special()) {
            state = State::special_authority_slashes;
          } else if (at(p + 1) == '/') {
            state = State::path_or_authority;
            // The slash after the colon is skipped too, so the next state sees what follows it:
            // another slash means an authority, anything else a path.
            ++p;
          } else {
            set_null_host();
            begin_path();
            // With no special scheme and no slash after the colon, as in mailto:x, the rest is one
            // string without segments.
            url_.opaque_path_ = true;
            state = State::opaque_path;
          }
          break;
        }
        // The text was no scheme after all, as in a.b/c, so the characters already written are
        // dropped and reading restarts at the beginning.
        out().clear();
        state = State::no_scheme;
        p = 0;
        continue;

      case State::no_scheme:
        if (base_ == nullptr) return failure("relative URL without a base");
        if (base_->opaque_path_) {
          // An opaque path has no segments to resolve against, so only the fragment can be
          // replaced: #b on mailto:x#a gives mailto:x#b.
          if (c != '#') return failure("relative URL with a base that cannot be a base");
          const Url& b = *base_;
          const std::size_t end =
              b.fragment_start_ != Url::npos ? b.fragment_start_ : b.href_.size();
          // Everything before the base's fragment is taken over byte for byte, which is why its
          // offsets can be copied below.
          out().assign(b.href_, 0, end);
          scheme_ = classify_scheme(b.scheme());
          url_.scheme_end_ = b.scheme_end_;
          url_.username_end_ = b.username_end_;
          url_.host_start_ = b.host_start_;
          url_.host_end_ = b.host_end_;
          url_.host_kind_ = b.host_kind_;
          url_.path_start_ = b.path_start_;
          url_.query_start_ = b.query_start_;
          url_.opaque_path_ = true;
          start_fragment();
          state = State::fragment;
          break;
        }
        state = base_is_file() ? State::file : State::relative;
        continue;

      case State::special_relative_or_authority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++p;
          break;
        }
        state = State::relative;
        continue;

      case State::path_or_authority:
        if (c == '/') {
          enter_authority(p + 1);
          break;
        }
        set_null_host();
        begin_path();
        // The slash consumed by the scheme state is written here, as the start of the first
        // segment.
        begin_segment();
        state = State::path;
        continue;

      case State::relative:
        // is_slash depends on scheme_, which is still other when no_scheme led here. With an http
        // base a backslash then counts as a slash; with a foo base it does not.
        set_scheme(base_->scheme());
        if (is_slash(c)) {
          state = State::relative_slash;
          break;
        }
        copy_base_authority();
        copy_base_path();
        // An empty reference and #f keep the base's path and query, and ?q keeps only the path.
        // Other input replaces the last segment: c on /a/b?x gives /a/c.
        if (c == '?') {
          start_query();
          state = State::query;
        } else if (c == '#') {
          copy_base_query();
          start_fragment();
          state = State::fragment;
        } else if (c != kEof) {
          shorten_path();
          begin_segment();
          state = State::path;
          continue;
        } else {
          copy_base_query();
        }
        break;

      case State::relative_slash:
        // For special schemes any further slashes are skipped, so //h and ///h both lead to host
        // h.
        if (special() && is_slash(c)) {
          state = State::special_authority_ignore_slashes;
          break;
        }
        if (c == '/') {
          enter_authority(p + 1);
          break;
        }
        // A single slash keeps the base's authority but none of its path.
        copy_base_authority();
        begin_path();
        begin_segment();
        state = State::path;
        continue;

      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
          break;
        }
        continue;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          enter_authority(p);
          continue;
        }
        break;

      case State::authority:
        if (c == '@') {
          // Only the last @ ends the credentials. An earlier one proves to be data once another
          // follows, and is then added in encoded form: a@b@h gives the username a%40b.
          if (at_sign_seen) out() += "%40";
          at_sign_seen = true;
          std::string_view buffer = in_.substr(buffer_start, p - buffer_start);
          // The first colon separates username from password. Once it is found, the whole of each
          // later buffer belongs to the password, even if it contains colons.
          if (!password_token_seen) {
            const std::size_t colon = buffer.find(':');
            percent_encode(out(), buffer.substr(0, colon), kUserinfoSet);
            if (colon != std::string_view::npos) {
              password_token_seen = true;
              url_.username_end_ = out().size();
              out().push_back(':');
              buffer.remove_prefix(colon + 1);
            } else {
              buffer = {};
            }
          }
          percent_encode(out(), buffer, kUserinfoSet);
          buffer_start = p + 1;
          break;
        }
        if (c == kEof || c == '/' || c == '?' || c == '#' || (c == '\\' && special())) {
          if (at_sign_seen && buffer_start == p) return failure("missing host");
          if (!password_token_seen) {
            url_.username_end_ = out().size();
          } else if (out().size() == url_.username_end_ + 1) {
            out().pop_back();  // empty password: no ':'
          }
          if (out().size() > userinfo_start) out().push_back('@');
          // Until the scan is over, user:pass cannot be told from host:port. With the last @
          // known, the host is read from the start of its own range.
          p = buffer_start;
          state = State::host;
          continue;
        }
        break;

      case State::host:
        if (c == ':' && !inside_brackets) {
          // A port needs a host before it, whatever the scheme.
          if (buffer_start == p) return failure("missing host");
          url_.host_start_ = out().size();
          if (const char* error = append_host(out(), in_.substr(buffer_start, p - buffer_start),
                                              !special(), url_.host_kind_)) {
            return failure(error);
          }
          url_.host_end_ = out().size();
          buffer_start = p + 1;
          state = State::port;
          break;
        }
        if (c == kEof || c == '/' || c == '?' || c == '#' || (c == '\\' && special())) {
          if (special() && buffer_start == p) return failure("missing host");
          url_.host_start_ = out().size();
          if (const char* error = append_host(out(), in_.substr(buffer_start, p - buffer_start),
                                              !special(), url_.host_kind_)) {
            return failure(error);
          }
          url_.host_end_ = out().size();
          state = State::path_start;
          continue;
        }
        if (c == '[') inside_brackets = true;
        if (c == ']') inside_brackets = false;
        break;

      case State::port:
        if (c != kEof && is_ascii_digit(static_cast<unsigned>(c))) break;
        if (c == kEof || c == '/' || c == '?' || c == '#' || (c == '\\' && special())) {
          if (p != buffer_start) {
            std::uint32_t port = 0;
            for (std::size_t i = buffer_start; i < p; ++i) {
              port = port * 10 + static_cast<std::uint32_t>(in_[i] - '0');
              // Testing after each digit keeps port at 655359 or less, so a long string of digits
              // cannot overflow.
              if (port > 65535) return failure("port out of range");
            }
            if (static_cast<int>(port) != default_port(scheme_)) {
              url_.port_ = static_cast<std::int32_t>(port);
              out().push_back(':');
              out() += std::to_string(port);
            }
          }
          state = State::path_start;
          continue;
        }
        // Reached by a character that is neither a digit nor an end of the authority, as in h:8a.
        return failure("invalid port");

      case State::file:
        // Needed when the scheme comes from the base alone; after an explicit file: it rewrites
        // the same text.
        set_scheme("file");
        if (c == '/' || c == '\\') {
          state = State::file_slash;
          break;
        }
        if (base_is_file()) {
          copy_base_authority();
          copy_base_path();
          if (c == '?') {
            start_query();
            state = State::query;
          } else if (c == '#') {
            copy_base_query();
            start_fragment();
            state = State::fragment;
          } else if (c != kEof) {
            if (!starts_with_windows_drive_letter(p)) {
              shorten_path();
            } else {
              out().resize(url_.path_start_);
            }
            begin_segment();
            state = State::path;
            continue;
          } else {
            copy_base_query();
          }
          break;
        }
        set_empty_host();
        begin_path();
        begin_segment();
        state = State::path;
        continue;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          buffer_start = p + 1;
          state = State::file_host;
          break;
        }
        if (base_is_file()) {
          copy_base_authority();
          begin_path();
          const Url& b = *base_;
          const std::string_view base_path = b.path();
          if (!starts_with_windows_drive_letter(p) && base_path.size() >= 3 &&
              is_ascii_alpha(static_cast<unsigned char>(base_path[1])) && base_path[2] == ':' &&
              (base_path.size() == 3 || base_path[3] == '/')) {
            out().append(base_path.substr(0, 3));
          }
        } else {
          set_empty_host();
          begin_path();
        }
        begin_segment();
        state = State::path;
        continue;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          const std::string_view buffer = in_.substr(buffer_start, p - buffer_start);
          if (is_windows_drive_letter(buffer)) {
            // The buffer becomes the first path segment.
            set_empty_host();
            begin_path();
            begin_segment();
            out().append(buffer);
            state = State::path;
            continue;
          }
          if (buffer.empty()) {
            set_empty_host();
            state = State::path_start;
            continue;
          }
          out() += "//";
          url_.username_end_ = url_.host_start_ = out().size();
          if (const char* error = append_host(out(), buffer, false, url_.host_kind_)) {
            return failure(error);
          }
          if (std::string_view(out()).substr(url_.host_start_) == "localhost") {
            out().resize(url_.host_start_);
            url_.host_kind_ = HostKind::empty;
          }
          url_.host_end_ = out().size();
          state = State::path_start;
          continue;
        }
        break;

      case State::path_start:
        begin_path();
        if (special()) {
          begin_segment();
          state = State::path;
          if (c != '/' && c != '\\') continue;
        } else if (c == '?') {
          start_query();
          state = State::query;
        } else if (c == '#') {
          start_fragment();
          state = State::fragment;
        } else if (c != kEof) {
          begin_segment();
          state = State::path;
          if (c != '/') continue;
        }
        break;

      case State::path: {
        if (!(c == kEof || c == '?' || c == '#' || is_slash(c))) {
          // Encodes a whole run at once; the next turn then finds a delimiter or the end of input
          // at p and closes the segment.
          std::size_t q = p;
          if (special()) {
            while (q < n_ && in_[q] != '/' && in_[q] != '\\' && in_[q] != '?' && in_[q] != '#') ++q;
          } else {
            while (q < n_ && in_[q] != '/' && in_[q] != '?' && in_[q] != '#') ++q;
          }
          percent_encode(out(), in_.substr(p, q - p), kPathSet);
          p = q;
          continue;
        }
        const bool slash = is_slash(c);
        // This view points into the output, so the branches below must not use it once they have
        // resized or extended the text.
        const std::string_view segment = std::string_view(out()).substr(segment_start_);
        if (is_double_dot_segment(segment)) {
          // Removes the dot segment with its slash, then the segment before it. At the end of a
          // path an empty segment is left in its place: /a/b/.. shrinks to /a/b, then to /a, and
          // ends as /a/.
          out().resize(segment_start_ - 1);
          shorten_path();
          if (!slash) out().push_back('/');
        } else if (is_single_dot_segment(segment)) {
          out().resize(segment_start_ - 1);
          if (!slash) out().push_back('/');
        } else if (scheme_ == Scheme::file && segment_start_ - 1 == url_.path_start_ &&
                   is_windows_drive_letter(segment)) {
          // Writes C| as C:, but only in the first segment of a file path, the one place where it
          // denotes a drive.
          out()[segment_start_ + 1] = ':';
        }
        if (slash) {
          begin_segment();
        } else if (c == '?') {
          start_query();
          state = State::query;
        } else if (c == '#') {
          start_fragment();
          state = State::fragment;
        }
        break;
      }

      case State::opaque_path:
        if (c == '?') {
          start_query();
          state = State::query;
        } else if (c == '#') {
          start_fragment();
          state = State::fragment;
        } else if (c == ' ') {
          const int next = at(p + 1);
          // Only the space directly before ? or # is encoded; with two spaces before the ?, the
          // first stays a plain space and the second becomes %20.
          out() += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          // The run stops at a space as well, so that the branch above gets to decide on each one.
          std::size_t q = p;
          while (q < n_ && in_[q] != '?' && in_[q] != '#' && in_[q] != ' ') ++q;
          percent_encode(out(), in_.substr(p, q - p), kC0ControlSet);
          p = q;
          continue;
        }
        break;

      case State::query: {
        // Only # ends a query, so a further ? is part of it.
        std::size_t q = in_.find('#', p);
        if (q == std::string_view::npos) q = n_;
        percent_encode(out(), in_.substr(p, q - p), special() ? kSpecialQuerySet : kQuerySet);
        p = q;
        if (p < n_) {
          start_fragment();
          state = State::fragment;
        }
        break;
      }

      case State::fragment:
        // Nothing ends a fragment, so the rest of the input belongs to it, including any further
        // #.
        percent_encode(out(), in_.substr(p), kFragmentSet);
        p = n_;
        break;
    }
    if (p >= n_) break;
    ++p;
  }

  // Closes the path of a URL without query or fragment; in other cases it has been closed already
  // and this does nothing.
  end_path();
  url_.special_ = special();
  return ParseResult(std::move(url_));
}

}  // namespace detail

// base may be null and is only read during the call, since the result holds its own copy of the
// text taken from it.
ParseResult parse(std::string_view input, const Url* base) {
  return detail::Parser::run(input, base);
}

ParseResult parse(std::string_view input, std::string_view base) {
  ParseResult parsed_base = detail::Parser::run(base, nullptr);
  // The base is parsed first, so a bad one is an error even when input is an absolute URL.
  if (!parsed_base) return detail::Parser::failure("invalid base URL");
  return detail::Parser::run(input, &*parsed_base);
}

}  // namespace halvora::url
