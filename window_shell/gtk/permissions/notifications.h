#pragma once
// The application's notifications on the desktop, as a desktop application's: shown through
// the GApplication (g_application_send_notification), so the desktop names them by the
// desktop entry's id and icon and a sandbox's portal carries them. GLib picks the service:
// the portal in a sandbox, org.gtk.Notifications when a desktop owns it, else
// org.freedesktop.Notifications.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "toolkit/weak_object.h"

namespace halvora::shell::gtk {

// Longest title and body handed to the desktop, in characters; the rest is cut off, so
// that a page cannot send the desktop's service a message of any size.
inline constexpr long kNotificationTitleChars = 200;
inline constexpr long kNotificationBodyChars = 2000;
// Notifications kept at once; past that the oldest is withdrawn (a page that never closes
// the ones it shows does not grow the shell).
inline constexpr std::size_t kNotificationsKept = 64;

// One per application, main thread only. Owns the application action a click on a
// notification activates ("app.hv-notification", the notification's id as target).
class DesktopNotifications {
 public:
  explicit DesktopNotifications(GtkApplication* app);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // `view`'s show-notification. Shows it, replacing an earlier one of the same tag, and
  // withdraws it when the page closes it. While `view`'s window is going (the process
  // ending) nothing is shown. Always handled: WebKit's own way is never used.
  void show(WebKitWebView* view, WebKitNotification* notification);

 private:
  struct Shown {
    Owned<WebKitNotification> notification;
    std::shared_ptr<WeakObject> view;
    gulong closed_handler;
    std::uint64_t order;
  };
  void forget(std::map<std::string, Shown>::iterator entry);
  void on_closed(WebKitNotification* notification);
  void on_clicked(const std::string& id);

  GtkApplication* app_;  // not owned: it owns this object
  Owned<GSimpleAction> action_;
  gulong activate_handler_ = 0;
  std::map<std::string, Shown> shown_;  // by the desktop notification's id
  std::uint64_t next_order_ = 0;
};

}  // namespace halvora::shell::gtk
