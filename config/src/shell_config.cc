/*
 * Assembles the ShellConfig value from constants, either on the calling thread or on a separate
 * one with a fixed stack size. build_shell_config first runs the steps that can fail, ending the
 * process through fatal if a constant is malformed, and then fills the whole structure in one
 * expression from their results and the local helpers. build_shell_config_on_thread wraps the same
 * work and blocks until it is done, so its caller also gets a finished value.
 */
#include <halvora/config/shell_config.h>

#include <pthread.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include <halvora/base/diagnostics.h>

#include "window_icon_data.h"

namespace halvora::config {
namespace {

// The plug-in settings' two values; the settings text is built from them, so the parsed
// members below can never disagree with it. Neither needs escaping in JSON.
constexpr std::string_view DEEP_LINK_SCHEME = "halvora";
// The '+' wants at least one character after the slashes, so the bare prefix does not match.
constexpr std::string_view SHELL_OPEN_PATTERN = "https://.+";

// The constants go in as they are. A pattern using TextPattern's backslash would need that
// backslash doubled here, though not in the constant that is compiled.
std::string plugins_json() {
  return std::string(R"({"deep-link":{"desktop":{"schemes":[")") + std::string(DEEP_LINK_SCHEME) +
         R"("]}},"shell":{"open":")" + std::string(SHELL_OPEN_PATTERN) + R"("}})";
}

// Strict "MAJOR.MINOR.PATCH" without pre-release or build parts.
bool parse_version(std::string_view text, Version& out) {
  // Pointers to the three fields let one loop fill them in order: "0.1.9" gives 0, 1 and 9. On
  // failure the fields already read keep their new values, so `out` counts only when the result is
  // true.
  unsigned* parts[] = {&out.major, &out.minor, &out.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return false;
      ++p;
    }
    // A lone 0 passes because a dot or the end follows it; "01.2.3" fails because a digit does.
    // The end is tested before p[1] is read.
    if (p == end || (*p == '0' && p + 1 != end && p[1] != '.')) return false;  // no leading 0
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    // A number too large for unsigned is reported through ec, and a part that does not start with
    // a digit is refused too.
    if (ec != std::errc{} || next == p) return false;
    p = next;
  }
  // Anything left after the third number, such as "-beta" or a fourth part, makes the text
  // invalid.
  return p == end;
}

// Puts one space between parts and none at either end, as a directive's name and its sources are
// written.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out.push_back(' ');
    out.append(part);
  }
  return out;
}

}  // namespace

std::string content_security_policy() {
  const std::string origin(APP_ORIGIN);
  // In a policy, the "*." prefix covers subdomains of the domain but not the domain itself.
  const std::string supabase = "*." + std::string(SUPABASE_PROJECT_DOMAIN);
  const std::string directives[] = {
      join({"default-src", "'self'", origin}),
      join({"script-src", "'self'", "'unsafe-inline'", origin}),
      join({"style-src", "'self'", "'unsafe-inline'", origin}),
      join({"img-src", "'self'", "data:", "blob:", "https:"}),
      join({"media-src", "'self'", "blob:", "https:"}),
      join({"font-src", "'self'", "data:", origin}),
      join({"connect-src", "'self'", origin, "https://" + supabase, "wss://" + supabase,
            std::string(IPC_SCHEME) + ":", "http://" + std::string(IPC_HOST),
            std::string(CONTENT_SCHEME) + ":"}),
      join({"worker-src", "'self'", "blob:"}),
      join({"frame-src", "'self'", "https://" + std::string(YOUTUBE_EMBED_HOST),
            "https://" + std::string(VIMEO_PLAYER_HOST)}),
      join({"object-src", "'none'"}),
      join({"base-uri", "'self'"}),
      join({"form-action", "'self'", origin}),
      join({"frame-ancestors", "'none'"}),
  };
  std::string csp;
  for (const std::string& directive : directives) {
    // The separator goes before every directive but the first, so the policy has no trailing
    // semicolon.
    if (!csp.empty()) csp.append("; ");
    csp.append(directive);
  }
  return csp;
}

ShellConfig build_shell_config() {
  PackageInfo package{.name = std::string(PRODUCT_NAME),
                      .version = {},
                      .authors = "Halvora",
                      .description = "Halvora uzak web uygulamasini saran masaustu kabugu",
                      .package_name = "halvora-desktop"};
  if (!parse_version(VERSION, package.version)) {
    fatal("gecersiz surum metni: " + std::string(VERSION));
  }

  const std::string front_end = std::string(APP_ORIGIN) + "/";
  auto front_end_url = url::parse(front_end);
  // fatal does not return, so the value taken from front_end_url further down is known to exist.
  if (!front_end_url) fatal("gecersiz on yuz adresi: " + std::string(front_end_url.error()));

  auto shell_open_matcher = TextPattern::compile(SHELL_OPEN_PATTERN);
  if (!shell_open_matcher) fatal("gecersiz acma deseni: " + std::string(SHELL_OPEN_PATTERN));

  // Designated initialisers must keep the order in which ShellConfig declares its members. The
  // window icon is a span over the built-in pixels, so copies of the configuration share them.
  return ShellConfig{
      .product_name = std::string(PRODUCT_NAME),
      .version = std::string(VERSION),
      .identifier = std::string(IDENTIFIER),
      .package = std::move(package),
      .front_end_url = std::move(front_end_url).value(),
      .embedded_documents = {},
      .inline_script_hashes = {},
      .inline_style_hashes = {},
      .windows = {},
      .content_security_policy = content_security_policy(),
      .plugins_json = plugins_json(),
      .deep_link_schemes = {std::string(DEEP_LINK_SCHEME)},
      .shell_open_pattern = std::string(SHELL_OPEN_PATTERN),
      .shell_open_matcher = std::move(*shell_open_matcher),
      .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns", "icons/icon.ico"},
      .window_icon = Icon{std::span<const std::uint8_t>(kWindowIconRgba, kWindowIconBytes),
                          kWindowIconWidth, kWindowIconHeight},
      .packaging = PackagingSettings{"10.13", {660, 400}, {180, 170}, {480, 170}},
      .capability = main_capability(),
  };
}

ShellConfig build_shell_config_on_thread() {
  constexpr std::size_t kStackBytes = 8 * 1024 * 1024;
  struct Job {
    std::optional<ShellConfig> result;
  } job;

  pthread_attr_t attr;
  // The pthread functions return their error code and do not set errno, so rc carries the first
  // failure past the remaining steps to the message below.
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, kStackBytes);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
          // The lambda captures nothing, as pthread_create takes a plain function pointer; the job
          // arrives through `arg`.
          static_cast<Job*>(arg)->result = build_shell_config();
          return nullptr;
        },
        &job);
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  // The job lives on this function's stack, so the thread must have ended before the function
  // returns. Joining also makes the thread's write to result visible here.
  pthread_join(thread, nullptr);
  // The result is set by now, because build_shell_config either returns a value or aborts the
  // process.
  return std::move(*job.result);
}

}  // namespace halvora::config
