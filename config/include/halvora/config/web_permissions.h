#pragma once
// The web permissions: which pages may show notifications, and the one table that decides
// every other permission a page asks for (the microphone, the location, ...). Built into
// the program like the capability and the content security policy, never changed.
//
// A permission request carries no frame: the decision is made for the view's top-level
// page, so a frame of another origin never gets more than the page that holds it (and
// WebKit keeps the camera, the microphone, display capture and the location from a frame
// of another origin unless its page delegates them with an `allow` attribute).

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <halvora/url/url.h>

namespace halvora::config {

// What a page can ask for, one value per kind of request WebKit makes.
enum class PermissionKind {
  notifications,
  microphone,
  camera,
  microphone_and_camera,  // one request for both
  display_capture,        // the screen or a window
  location,
  pointer_lock,
  clipboard_read,  // the page reads what another program copied
  device_info,     // the names of the cameras and microphones
  media_key_system,
  website_data_access,  // a frame of another site asks for its own cookies (storage access)
  other,                // a kind this table does not know (a newer WebKit's)
};

enum class PermissionAnswer { allow, refuse, ask };

struct PermissionRow {
  PermissionKind kind;
  // Named in the refusal's diagnostic line (Turkish, ASCII as every diagnostic).
  std::string_view name;
  // What the question says the page wants to do, after the page's host (Turkish).
  std::string_view question;
  // The answer for a page of the application.
  PermissionAnswer for_application;
  // Whether the user's answer to the question lasts for the run (else asked each time).
  bool answer_kept;
};

// Every row, one per kind, in the order of PermissionKind.
std::span<const PermissionRow> permission_table();
const PermissionRow& permission_row(PermissionKind kind);

class PermissionAnswers;

// The answer for a request of `kind` while `top_page` is the view's page (nullopt: the
// view shows nothing yet), given the user's answers so far. Pages that are not the
// application's are refused everything. A notification request is the page's own: WebKit
// answers one from a frame of another origin with "denied" itself, without asking. The
// names of the devices are given once the user allowed a camera or a microphone, as in a
// browser. `ask` means: put the question to the user.
PermissionAnswer decide_permission(PermissionKind kind, const std::optional<url::Url>& top_page,
                                   const url::Url& front_end, const PermissionAnswers& answers);

// Which origins may show notifications: the application's (granted at start, no question)
// and which are refused at start so that their pages read "denied" without asking (the
// embedded video hosts). Every other origin is refused when it asks. Serialised origins.
struct NotificationOrigins {
  std::vector<std::string> allowed;
  std::vector<std::string> refused;
};
NotificationOrigins notification_origins(const url::Url& front_end);

// The user's answers to the questions, kept for the run. Main thread only (no lock).
class PermissionAnswers {
 public:
  // The kept answer that covers `kind` (both halves of microphone_and_camera), if any.
  std::optional<bool> recall(PermissionKind kind) const;
  // Kept only for rows whose answer lasts the run; both halves of a joint request.
  void remember(PermissionKind kind, bool allowed);

 private:
  std::map<PermissionKind, bool> answers_;
};

}  // namespace halvora::config
