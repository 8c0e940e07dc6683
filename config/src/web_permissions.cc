/*
 * Decides whether a web page's permission request is allowed, refused or put to the user. A top
 * page outside the front end's origin is refused first; then the table gives a fixed answer or
 * defers to the answers remembered earlier, and the user is asked only when neither settles it.
 * The combined microphone and camera kind is split into its two halves both when storing and when
 * recalling, so an answer for one device also counts towards the combined request.
 */
#include <halvora/config/web_permissions.h>

#include <array>

#include <halvora/config/application_page.h>
#include <halvora/config/build_settings.h>

namespace halvora::config {
namespace {

using enum PermissionKind;
using enum PermissionAnswer;

// Why each row is what it is: README.md, "Notifications and permissions".
constexpr std::array kTable = {
    PermissionRow{notifications, "bildirim", "bildirim göstermek istiyor", allow, true},
    PermissionRow{microphone, "mikrofon", "mikrofonunuzu kullanmak istiyor", ask, true},
    PermissionRow{camera, "kamera", "kameranızı kullanmak istiyor", ask, true},
    PermissionRow{microphone_and_camera, "mikrofon ve kamera",
                  "mikrofonunuzu ve kameranızı kullanmak istiyor", ask, true},
    PermissionRow{display_capture, "ekran paylasimi", "ekranınızı paylaşmak istiyor", ask, false},
    PermissionRow{location, "konum", "konumunuzu öğrenmek istiyor", ask, true},
    PermissionRow{pointer_lock, "imlec kilidi", "fare imlecini gizleyip kilitlemek istiyor", allow,
                  true},
    PermissionRow{clipboard_read, "pano okuma",
                  "başka bir programdan kopyaladığınızı okumak istiyor", ask, true},
    PermissionRow{device_info, "aygit bilgisi",
                  "kamera ve mikrofonlarınızın adlarını görmek istiyor", refuse, true},
    PermissionRow{media_key_system, "medya anahtar sistemi", "korumalı medya oynatmak istiyor",
                  allow, true},
    PermissionRow{website_data_access, "site verisi erisimi",
                  "başka bir sitenin çerezlerini kullanmak istiyor", refuse, true},
    PermissionRow{other, "bilinmeyen izin", "bilinmeyen bir izin istiyor", refuse, true},
};

// permission_row() indexes the table by the enum value, so a missing or misplaced row would give
// another kind's answer.
static_assert(
    [] {
      for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (static_cast<std::size_t>(kTable[i].kind) != i) return false;
      }
      return kTable.size() == static_cast<std::size_t>(other) + 1;
    }(),
    "one row per kind, in the order of PermissionKind");

}  // namespace

std::span<const PermissionRow> permission_table() { return kTable; }

// There is no bounds check: kind must be a declared PermissionKind.
const PermissionRow& permission_row(PermissionKind kind) {
  return kTable[static_cast<std::size_t>(kind)];
}

PermissionAnswer decide_permission(PermissionKind kind, const std::optional<url::Url>& top_page,
                                   const url::Url& front_end, const PermissionAnswers& answers) {
  // A missing top page counts as foreign.
  if (!top_page || !has_origin_of(*top_page, front_end)) return refuse;
  // The names of the devices go with a grant of the devices themselves, as in a browser.
  if (kind == device_info) {
    // Comparing with true makes an unanswered device count as not granted. This branch runs before
    // the table is consulted, whose row for device_info says refuse.
    const bool granted = answers.recall(microphone) == true || answers.recall(camera) == true;
    return granted ? allow : refuse;
  }
  const PermissionRow& row = permission_row(kind);
  if (row.for_application != ask) return row.for_application;
  if (auto kept = answers.recall(kind)) return *kept ? allow : refuse;
  return ask;
}

NotificationOrigins notification_origins(const url::Url& front_end) {
  return NotificationOrigins{
      .allowed = {front_end.origin()},
      .refused = {"https://" + std::string(YOUTUBE_EMBED_HOST),
                  "https://" + std::string(VIMEO_PLAYER_HOST)},
  };
}

std::optional<bool> PermissionAnswers::recall(PermissionKind kind) const {
  if (kind == microphone_and_camera) {
    auto heard = recall(microphone);
    auto seen = recall(camera);
    // Microphone allowed with camera unanswered passes both tests and yields nullopt, so the user
    // is asked.
    if (heard && seen) return *heard && *seen;
    // One half refused is the whole refused; one half allowed still needs the other asked.
    if (heard == false || seen == false) return false;
    return std::nullopt;
  }
  auto found = answers_.find(kind);
  if (found == answers_.end()) return std::nullopt;
  return found->second;
}

void PermissionAnswers::remember(PermissionKind kind, bool allowed) {
  // Display capture is not kept, so recall() finds nothing for it and the next request asks again.
  if (!permission_row(kind).answer_kept) return;
  if (kind == microphone_and_camera) {
    // Stored as halves, because recall() does not look up the combined kind itself.
    answers_[microphone] = allowed;
    answers_[camera] = allowed;
    return;
  }
  answers_[kind] = allowed;
}

}  // namespace halvora::config
