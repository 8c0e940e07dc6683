/*
 * Turns a failed load into a page the user can read. A load failure is first classified into a
 * reason or into none. That reason then selects both the retry rule and the heading and message,
 * while the language picks the wording. The HTML builder joins those texts, a fixed style sheet
 * and the caller's addresses into one string. No state is kept between calls, so the caller must
 * count attempts itself and pass the count in for the delay.
 */
#include "recovery/error_page.h"

#include <halvora/base/markup.h>

#include <algorithm>

namespace halvora::shell::error_page {
namespace {

// Also the result for attempt 0, because the doubling loop then does not run.
constexpr std::chrono::seconds FIRST_DELAY{2};
// Need not be a doubling of the first delay, since the result is clamped to it.
constexpr std::chrono::seconds LONGEST_DELAY{60};

// The page's look, light and dark after the desktop's preference (WebKit follows the
// toolkit's dark setting for prefers-color-scheme).
constexpr std::string_view STYLE = R"(
:root { color-scheme: light dark; }
html, body { margin: 0; height: 100%; }
body { display: flex; align-items: center; justify-content: center;
       font: 16px/1.5 system-ui, sans-serif; background: #f6f7fb; color: #1c2333; }
main { max-width: 560px; padding: 32px; }
h1 { font-size: 26px; margin: 0 0 12px; }
p { margin: 0 0 20px; }
a.button { display: inline-block; padding: 10px 22px; border-radius: 8px;
           background: #2b4acb; color: #fff; text-decoration: none; font-weight: 600; }
a.button:focus-visible { outline: 3px solid #8fa4ff; outline-offset: 2px; }
.details { margin-top: 28px; font-size: 13px; color: #5b6478; overflow-wrap: anywhere; }
@media (prefers-color-scheme: dark) {
  body { background: #1c1f26; color: #e7e9ef; }
  a.button { background: #5a76f0; }
  .details { color: #a3abbd; }
}
)";

// Nothing runs, nothing is fetched, nothing is submitted.
constexpr std::string_view POLICY =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// The dot in the prefixes matters: "C.UTF-8" matches, while a real language name that merely
// begins with C does not. An empty name counts as no language.
bool is_c_locale(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.") ||
         name.starts_with("POSIX.");
}

}  // namespace

// The network state matters only for a connection failure; an insecure one stays insecure even
// when the network is down.
std::optional<Reason> classify_load_failure(LoadFailure failure, bool network_available) {
  switch (failure) {
    case LoadFailure::not_shown:
      return std::nullopt;
    case LoadFailure::connection:
      return network_available ? Reason::unreachable : Reason::offline;
    case LoadFailure::insecure:
      return Reason::insecure;
  }
  // Reached only by a value outside the enumerators, which is treated as needing no page.
  return std::nullopt;
}

// The switch has no default, so a compiler can warn when a new Reason is left without a rule.
Retry retry_rule(Reason reason) {
  switch (reason) {
    case Reason::offline:
      return Retry::when_network_returns;
    case Reason::unreachable:
      return Retry::back_off_and_network_return;
    case Reason::insecure:         // a certificate does not become trusted by waiting
    case Reason::crashing:         // a loop of crashes would help nobody
    case Reason::too_much_memory:  // it would take the same memory again
      return Retry::never;
  }
  return Retry::never;
}

std::chrono::seconds back_off_delay(int attempt) {
  std::chrono::seconds delay = FIRST_DELAY;
  // Attempt 3 gives 2, 4, 8, 16 seconds. Attempt 5 reaches 64 and is cut to 60 below. Stopping
  // once the limit is reached keeps a large attempt from overflowing the delay, and a negative one
  // gives the first delay.
  for (int i = 0; i < attempt && delay < LONGEST_DELAY; ++i) delay *= 2;
  return std::min(delay, LONGEST_DELAY);
}

Language choose_language(std::span<const std::string> names) {
  for (std::string_view name : names) {
    if (is_c_locale(name)) continue;
    // The character after "tr" must end the language code: "tr_TR.UTF-8" is Turkish, but a
    // three-letter code such as "trv" is not. The size test comes first so that name[2] is never
    // read past the end of "tr".
    const bool turkish = name.starts_with("tr") &&
                         (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
    // The first real name settles it, so "de_DE" followed by "tr_TR" gives English.
    return turkish ? Language::turkish : Language::english;
  }
  return Language::turkish;
}

// The views point at string literals, which live as long as the program, so the result can be kept
// and copied freely. The texts are plain, not markup; error_page_html escapes them.
PageText page_text(Reason reason, Language language) {
  const bool tr = language == Language::turkish;
  // Value-initialised, so a reason outside the enumerators leaves heading and message empty rather
  // than indeterminate.
  PageText text{};
  text.button = tr ? "Tekrar dene" : "Try again";
  text.address_label = tr ? "Adres: " : "Address: ";
  text.detail_label = tr ? "Ayrıntı: " : "Details: ";
  switch (reason) {
    case Reason::offline:
      text.heading = tr ? "İnternet bağlantısı yok" : "No internet connection";
      text.message = tr ? "Bilgisayarınız şu anda çevrimdışı. Bağlantı geri geldiğinde sayfa "
                          "kendiliğinden açılacak."
                        : "Your computer is offline. The page will open by itself when the "
                          "connection is back.";
      break;
    case Reason::unreachable:
      text.heading = tr ? "Halvora'ya ulaşılamıyor" : "Halvora cannot be reached";
      text.message = tr ? "Sunucu şu anda yanıt vermiyor. Sayfa birazdan kendiliğinden yeniden "
                          "denenecek."
                        : "The server is not answering right now. The page will be tried again "
                          "by itself shortly.";
      break;
    case Reason::insecure:
      text.heading = tr ? "Bağlantı güvenli değil" : "The connection is not secure";
      text.message = tr ? "Sunucunun kimliği doğrulanamadı. Bilgilerinizi korumak için sayfa "
                          "gösterilmedi."
                        : "The server's identity could not be verified. The page was not shown, "
                          "to protect your information.";
      break;
    case Reason::crashing:
      text.heading = tr ? "Sayfa art arda kapandı" : "The page keeps closing";
      text.message = tr ? "Sayfa birkaç kez beklenmedik biçimde kapandı. Yeniden denemek için "
                          "düğmeye basın."
                        : "The page closed unexpectedly several times in a row. Press the button "
                          "to try again.";
      break;
    case Reason::too_much_memory:
      text.heading = tr ? "Sayfa çok fazla bellek kullandı" : "The page used too much memory";
      text.message = tr ? "Bilgisayarınızı korumak için sayfa kapatıldı. Yeniden açmak için "
                          "düğmeye basın."
                        : "The page was closed to protect your computer. Press the button to "
                          "open it again.";
      break;
  }
  return text;
}

NotAnsweringText not_answering_text(Language language) {
  if (language == Language::turkish) {
    // Filled by position in the order title, message, wait, reload. All four have the same type,
    // so a swap would still compile.
    return {"Sayfa yanıt vermiyor",
            "Sayfa şu anda yanıt vermiyor. Biraz daha bekleyebilir ya da sayfayı yeniden "
            "yükleyebilirsiniz; yeniden yüklemede kaydedilmemiş değişiklikler kaybolabilir.",
            "_Bekle", "_Yeniden yükle"};
  }
  return {"The page is not responding",
          "The page is not responding right now. You can wait a little longer or reload it; "
          "changes that were not saved may be lost when it reloads.",
          "_Wait", "_Reload"};
}

// Builds the document front to back. Texts and addresses pass through escape_markup; only this
// file's own constants go in as they are.
std::string error_page_html(const PageInput& input) {
  const PageText text = page_text(input.reason, input.language);
  std::string html;
  html += "<!DOCTYPE html>\n<html lang=\"";
  html += input.language == Language::turkish ? "tr" : "en";
  html += "\"><head><meta charset=\"utf-8\">";
  // A policy in a meta element governs only what follows it, so it stands ahead of the style
  // element and the body.
  html += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  html += POLICY;
  html += "\"><meta name=\"color-scheme\" content=\"light dark\"><title>";
  html += escape_markup(text.heading);
  html += "</title><style>";
  // Not escaped, because a style element's content is raw text in which character references are
  // not decoded.
  html += STYLE;
  html += "</style></head><body><main><h1>";
  html += escape_markup(text.heading);
  html += "</h1><p>";
  html += escape_markup(text.message);
  html += "</p>";
  // Only an https address gets a button: nothing else could be meant by "again".
  if (input.retry_address.starts_with("https://")) {
    // The address sits inside a quoted attribute, so it is escaped like the visible text; the
    // browser decodes it again when the link is followed.
    html += "<a class=\"button\" id=\"retry\" href=\"";
    html += escape_markup(input.retry_address);
    html += "\">";
    html += escape_markup(text.button);
    html += "</a>";
  }
  html += "<div class=\"details\"><div id=\"address\">";
  html += escape_markup(text.address_label);
  html += "<span>";
  html += escape_markup(input.address);
  html += "</span></div>";
  // Without engine words the whole row is left out, so no label stands alone. The address row is
  // always written.
  if (!input.engine_error.empty()) {
    html += "<div id=\"detail\">";
    html += escape_markup(text.detail_label);
    html += "<span>";
    html += escape_markup(input.engine_error);
    html += "</span></div>";
  }
  html += "</div></main></body></html>\n";
  return html;
}

}  // namespace halvora::shell::error_page
