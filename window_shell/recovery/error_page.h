#pragma once
// The shell's own page in place of a load that failed: the reason, its text in the user's
// language, how the load is tried again, and the page's HTML. Pure functions, no toolkit;
// a backend maps its engine's errors to a LoadFailure and shows the page.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvora::shell::error_page {

// What the engine said about a failed main-frame load, in the backend's words.
enum class LoadFailure {
  not_shown,   // cancelled, refused by the navigation policy, a download: no page
  connection,  // the server could not be reached: refused, name unknown, reset, time-out
  insecure,    // the TLS handshake failed or the certificate is not trusted
};

enum class Reason {
  offline,
  unreachable,
  insecure,
  crashing,
  too_much_memory,  // the page's content process was ended for the memory it took
};

// How the page goes away by itself. The button always tries again.
enum class Retry {
  when_network_returns,         // once the system reports the network again
  back_off_and_network_return,  // on a growing timer, and once the network returns
  never,                        // only when the user asks
};

// The reason to show for a failure, none for a failure that needs no page.
// `network_available` is the system's network monitor at the moment of the failure.
std::optional<Reason> classify_load_failure(LoadFailure failure, bool network_available);

Retry retry_rule(Reason reason);

// The wait before automatic retry number `attempt` (0 for the first): 2, 4, 8 … seconds,
// never more than a minute.
std::chrono::seconds back_off_delay(int attempt);

enum class Language { turkish, english };

// The page's language from the desktop's language names, most preferred first (as
// g_get_language_names gives them, "C" at the end). Turkish, the product's language, when
// the first real name is Turkish or there is none (only "C" or "POSIX"); English otherwise.
Language choose_language(std::span<const std::string> names);

struct PageText {
  std::string_view heading;  // also the document's title
  std::string_view message;
  std::string_view button;
  std::string_view address_label;
  std::string_view detail_label;
};

PageText page_text(Reason reason, Language language);

// The window's question while its page does not answer (its content process is stuck).
struct NotAnsweringText {
  std::string_view title;
  std::string_view message;
  std::string_view wait;    // a mnemonic label: "_" marks the key
  std::string_view reload;  // likewise
};

NotAnsweringText not_answering_text(Language language);

struct PageInput {
  Reason reason;
  Language language;
  std::string_view address;        // the failed address, shown as text
  std::string_view engine_error;   // the engine's own words, shown as text; may be empty
  std::string_view retry_address;  // what the button loads; no button unless https
};

// The whole document: no script, no remote resource, nothing but the button to follow.
// Light or dark after the desktop's choice.
std::string error_page_html(const PageInput& input);

}  // namespace halvora::shell::error_page
