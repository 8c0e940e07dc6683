#include "permissions/notifications.h"

#include <algorithm>
#include <string>

#include "toolkit/guarded.h"
#include "toolkit/signals.h"

namespace halvora::shell::gtk {
namespace {

constexpr const char* kActionName = "hv-notification";

// The desktop notification's id: one per tag, so that a later notification of the same tag
// replaces the earlier one, else one per notification. A digest, so that whatever the page
// puts in its tag, the id is short and plain.
std::string desktop_id(WebKitNotification* notification) {
  const char* tag = webkit_notification_get_tag(notification);
  if (tag != nullptr && *tag != '\0') {
    g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, tag, -1);
    return std::string("hv-tag-") + digest;
  }
  return "hv-" + std::to_string(webkit_notification_get_id(notification));
}

// At most `chars` characters of a page's text (valid UTF-8 as WebKit hands it over).
std::string bounded(const char* text, long chars) {
  if (text == nullptr) return {};
  if (g_utf8_strlen(text, -1) <= chars) return text;
  g_autofree char* cut = g_utf8_substring(text, 0, chars - 1);
  return std::string(cut) + "…";
}

bool window_is_going(WebKitWebView* view) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  return root == nullptr || !gtk_widget_get_visible(GTK_WIDGET(root));
}

}  // namespace

DesktopNotifications::DesktopNotifications(GtkApplication* app)
    : app_(app), action_(g_simple_action_new(kActionName, G_VARIANT_TYPE_STRING)) {
  activate_handler_ = connect<void(GSimpleAction*, GVariant*)>(
      action_.get(), "activate", [this](GSimpleAction*, GVariant* target) {
        if (target == nullptr) return;
        const std::string id = g_variant_get_string(target, nullptr);
        guarded([&] { on_clicked(id); });
      });
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action_.get()));
}

DesktopNotifications::~DesktopNotifications() {
  g_action_map_remove_action(G_ACTION_MAP(app_), kActionName);
  g_signal_handler_disconnect(action_.get(), activate_handler_);
  while (!shown_.empty()) forget(shown_.begin());
}

void DesktopNotifications::show(WebKitWebView* view, WebKitNotification* notification) {
  if (window_is_going(view)) return;
  const std::string id = desktop_id(notification);

  g_autoptr(GNotification) shown = g_notification_new(
      bounded(webkit_notification_get_title(notification), kNotificationTitleChars).c_str());
  const std::string body =
      bounded(webkit_notification_get_body(notification), kNotificationBodyChars);
  if (!body.empty()) g_notification_set_body(shown, body.c_str());
  g_notification_set_default_action_and_target(shown, (std::string("app.") + kActionName).c_str(),
                                               "s", id.c_str());
  g_application_send_notification(G_APPLICATION(app_), id.c_str(), shown);

  if (auto earlier = shown_.find(id); earlier != shown_.end()) forget(earlier);
  Shown entry{Owned<WebKitNotification>::ref(notification), std::make_shared<WeakObject>(view), 0,
              next_order_++};
  entry.closed_handler = connect<void(WebKitNotification*)>(
      notification, "closed", [this](WebKitNotification* n) { guarded([&] { on_closed(n); }); });
  shown_.emplace(id, std::move(entry));

  if (shown_.size() > kNotificationsKept) {
    auto oldest = std::min_element(shown_.begin(), shown_.end(), [](const auto& a, const auto& b) {
      return a.second.order < b.second.order;
    });
    g_application_withdraw_notification(G_APPLICATION(app_), oldest->first.c_str());
    forget(oldest);
  }
}

void DesktopNotifications::forget(std::map<std::string, Shown>::iterator entry) {
  g_signal_handler_disconnect(entry->second.notification.get(), entry->second.closed_handler);
  shown_.erase(entry);
}

// The page closed it (close(), or WebKit for it): withdrawn, unless a later one of the same
// tag has taken its place already.
void DesktopNotifications::on_closed(WebKitNotification* notification) {
  for (auto entry = shown_.begin(); entry != shown_.end(); ++entry) {
    if (entry->second.notification.get() != notification) continue;
    g_application_withdraw_notification(G_APPLICATION(app_), entry->first.c_str());
    forget(entry);
    return;
  }
}

// A click on it: the window comes to the front and the page hears the click. One from an
// earlier run (the desktop keeps them) only brings the window forward.
void DesktopNotifications::on_clicked(const std::string& id) {
  GtkWindow* window = nullptr;
  auto entry = shown_.find(id);
  if (entry != shown_.end()) {
    if (Owned<WebKitWebView> view = entry->second.view->get<WebKitWebView>()) {
      GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view.get()));
      if (root != nullptr && GTK_IS_WINDOW(root)) window = GTK_WINDOW(root);
    }
  }
  if (window == nullptr) window = gtk_application_get_active_window(app_);
  // A window that is closing (hidden until it goes) stays hidden.
  if (window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_present(window);
  if (entry != shown_.end()) webkit_notification_clicked(entry->second.notification.get());
}

}  // namespace halvora::shell::gtk
