#pragma once
// The web permissions carried out: notifications of the application's origin granted at
// start and shown on the desktop (gtk_notifications.h), and every permission request a
// page makes decided by the permission table (halvora/config/web_permissions.h): allowed,
// refused with one line on standard error, or put to the user as a question modal to the
// window, whose answer lasts for the run.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <halvora/url/url.h>

namespace halvora::shell::gtk {

// Once, at start-up, before the first page: `context`'s notification permissions (the
// application's origin allowed, the embedded video hosts refused) and the run's
// permission state, kept on `app`. Main thread.
void set_up_web_permissions(GtkApplication* app, WebKitWebContext* context,
                            const url::Url& front_end);

// Connects `view`'s permission-request, query-permission-state and show-notification to
// the state set up on `app`. Main thread.
void attach_web_permissions(GtkApplication* app, WebKitWebView* view);

}  // namespace halvora::shell::gtk
