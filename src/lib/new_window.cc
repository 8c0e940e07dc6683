// New-window requests: the shell never opens a second window. API addresses become
// downloads in the main page, other openable addresses go to the system's handlers.
#include <string>

#include <halvora/desktop/constants.h>
#include <halvora/desktop/navigation.h>

#include "external_step.h"

namespace halvora::desktop {
namespace {

constexpr std::string_view NEW_WINDOW_OPEN_FAILED = "Yeni pencere sistem tarayicisinda acilamadi: ";

constexpr std::string_view ANCHOR_SCRIPT_HEAD = "(()=>{const a=document.createElement('a');a.href=";
constexpr std::string_view ANCHOR_SCRIPT_TAIL =
    ";a.download='';document.body.appendChild(a);a.click();a.remove();})()";

}  // namespace

bool is_api_address(const url::Url& address) {
  // Only web schemes: a link of any other scheme that carries the application's host
  // (javascript://<APP_HOST>/api/%0A..., say) would run as script in the main page when
  // clicked, rather than download.
  const std::string_view scheme = address.scheme();
  const std::optional<std::string_view> host = address.host();
  return (scheme == "https" || scheme == "http") && host && *host == APP_HOST &&
         address.path().starts_with("/api/");
}

std::string anchor_download_script(const url::Url& address) {
  std::string script(ANCHOR_SCRIPT_HEAD);
  script.append(url::json_string_literal(address.href()));
  script.append(ANCHOR_SCRIPT_TAIL);
  return script;
}

NewWindowVerdict classify_new_window(const url::Url& target) {
  if (is_api_address(target)) return DownloadInPage{anchor_download_script(target)};
  return open_externally_or_refuse<NewWindowVerdict>(target);
}

shell::NewWindowResponse handle_new_window(shell::App& app, const url::Url& target,
                                           const shell::WindowFeatures& /*features*/) {
  const NewWindowVerdict verdict = classify_new_window(target);
  if (const auto* download = std::get_if<DownloadInPage>(&verdict)) {
    // Without the main window there is no page to download in: nothing happens.
    if (std::shared_ptr<shell::Window> window = app.get_window(MAIN_WINDOW_LABEL)) {
      (void)window->web_view()->evaluate_script(download->script);  // failure dropped
    }
  } else {
    carry_out_external_step(app, verdict, NEW_WINDOW_OPEN_FAILED);
  }
  return shell::NewWindowResponse::deny;
}

}  // namespace halvora::desktop
