#pragma once
// Bringing the page back: after the web content process ended abnormally, and after a
// main-frame load failed. A failed load the user can act on is replaced by the shell's
// own error page (under the failed address, so that reload and back work), which goes
// away by itself once the network returns or, for a server that cannot be reached, on a
// growing timer. And the first page: when nothing has come 20 s after the start, it is
// tried once more, then the error page.

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include <halvora/url/url.h>

#include "recovery/error_page.h"
#include "recovery/recovery_policy.h"
#include "toolkit/one_shot_timer.h"
#include "web_view/view_state.h"

namespace halvora::shell::gtk {

// One web view's recovery: a part of the view's owner (web_view/web_view_owner.h), which hands
// it the view's signals; it writes the record's error-page fields. Main thread only.
class Recovery {
 public:
  // `first_page` is loaded when the page that was shown crashes again soon after being
  // reloaded. The watch over the first page starts here.
  Recovery(WebKitWebView* view, ViewState& state, const url::Url& first_page);
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;

  // load-changed: a commit is the page back (or the shell's page shown).
  void load_changed(WebKitLoadEvent event);
  // load-failed-with-tls-errors: the load-failed for `uri` that follows is a refused
  // certificate, whatever error it carries.
  void certificate_refused(const char* uri);
  // load-failed for the main frame: returns whether WebKit's own page is kept off (the
  // shell's page shown in its place, or nothing at all for a load that was cancelled).
  bool load_failed(const char* uri, const GError* error);
  // web-process-terminated: the page reloaded, the first page loaded, or the shell's page.
  void web_process_terminated(WebKitWebProcessTerminationReason reason);
  // The web-process extension says its process is past the memory bound: the process is
  // ended here, and its end is taken as WebKit's own end for too much memory.
  void web_process_over_memory_limit();
  // The network came back or went.
  void network_changed(bool available);
  // decide-policy: while the shell's error page is shown, decides a reload from inside it
  // and returns true: the page's document is about:blank, so a reload there (the menu's
  // Reload runs location.reload()) would show a blank page; the web view's own reload loads
  // the failed address instead. Otherwise decides nothing and returns false.
  bool decide_on_error_page(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

 private:
  void show_error_page(error_page::Reason reason, const std::string& address,
                       std::string_view engine_error);
  void schedule_back_off(const std::string& address, std::string_view engine_error);
  bool show_failure(const std::string& address, error_page::LoadFailure failure,
                    const GError* error);
  void watch_first_page();
  void first_page_late();

  WebKitWebView* view_;  // borrowed: the recovery is part of the view's owner
  ViewState& state_;
  std::string first_page_;
  error_page::Language language_;
  recovery::CrashRecovery crashes_;
  recovery::OfflineRetry offline_;
  recovery::BackOffRetry back_off_;
  OneShotTimer back_off_timer_;
  // The address WebKit last reported a TLS failure for; its load-failed follows.
  std::optional<std::string> insecure_address_;
  // Until something has committed or failed: the watch over the first page, and how many
  // times it was tried again.
  OneShotTimer first_page_timer_;
  int first_page_retries_ = 0;
  // Set from ending the process for its memory until its web-process-terminated.
  bool ending_for_memory_ = false;
};

// The language of the shell's own pages and questions, from the desktop's languages.
error_page::Language desktop_language();

}  // namespace halvora::shell::gtk
