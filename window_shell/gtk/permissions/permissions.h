#pragma once
// The web permissions carried out: notifications of the application's origin granted at
// start and shown on the desktop (permissions/notifications.h), and every permission request a
// page makes decided by the permission table (halvora/config/web_permissions.h): allowed,
// refused with one line on standard error, or put to the user as a question modal to the
// window, whose answer lasts for the run.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <halvora/url/url.h>

#include "toolkit/weak_object.h"

namespace halvora::shell::gtk {

// Once, at start-up, before the first page: `context`'s notification permissions (the
// application's origin allowed, the embedded video hosts refused) and the run's
// permission state, kept on `app`. Main thread.
void set_up_web_permissions(GtkApplication* app, WebKitWebContext* context,
                            const url::Url& front_end);

// The permission table's part of one web view's owner (web_view/web_view_owner.h), which hands it
// the view's permission-request, query-permission-state and show-notification: each decided
// by the state set up on `app`. Main thread.
class ViewPermissions {
 public:
  explicit ViewPermissions(GtkApplication* app) : app_(app) {}
  ViewPermissions(const ViewPermissions&) = delete;
  ViewPermissions& operator=(const ViewPermissions&) = delete;

  // permission-request: decided, or refused once the application's state is gone.
  void request(WebKitWebView* view, WebKitPermissionRequest* request);
  // query-permission-state: returns whether it was answered.
  bool query(WebKitWebView* view, WebKitPermissionStateQuery* query);
  // show-notification: shown through the application (never WebKit's own way to the
  // desktop, which bypasses it).
  void notification(WebKitWebView* view, WebKitNotification* notification);

 private:
  template <class Use>
  bool with_state(Use&& use);

  // Weak: the state lives on the application, which outlives every view but one that GTK
  // keeps until after the application's data is gone.
  WeakObject app_;
};

}  // namespace halvora::shell::gtk
