/*
 * Builds a window around a web view and starts loading its first page. The order matters: scripts
 * and signal handlers are in place before the load begins, the content box is recorded on the
 * window before the menu bar is attached to it, and the icon is handed over before the window is
 * presented. The spec is taken by value, so its handlers can be moved out on the way.
 */
#include "window/window.h"

#include <string>
#include <utility>

#include "downloads/download_progress.h"
#include "downloads/downloads.h"
#include "web_context/web_context.h"
#include "web_view/graceful_close.h"
#include "web_view/web_view_owner.h"
#include "window/window_content.h"
#include "window/window_icon.h"

namespace halvora::shell::gtk {

// --- creation --------------------------------------------------------------------------

Result<CreatedWindow> create_window(GtkApplication* app, WindowSpec spec,
                                    const std::vector<std::string>& service_scripts,
                                    const config::Icon& default_icon) {
  // Both checks come before any widget is made, so a refused spec leaves nothing to destroy. A
  // size of 800 by 0 is refused too.
  if (spec.label.empty()) return fail("a window needs a label");
  if (spec.inner_size.width <= 0 || spec.inner_size.height <= 0) {
    return fail("a window needs a positive size");
  }

  GtkWidget* widget = gtk_application_window_new(app);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, spec.inner_size.width, spec.inner_size.height);
  if (spec.min_inner_size) {
    gtk_widget_set_size_request(widget, spec.min_inner_size->width, spec.min_inner_size->height);
  }
  // The built-in bar would show the application's menu a second time, next to the bar placed in
  // the content box.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(widget), FALSE);

  WebKitWebView* view = new_tuned_web_view();
  gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);

  // Top-level document only, at document start, on every load: the services' scripts
  // first, in registration order, then the window's own.
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // The content manager keeps its own reference to the script, so the local one can be dropped at
  // the end of each call.
  auto add_script = [content](const std::string& source) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
  };
  for (const std::string& source : service_scripts) add_script(source);
  for (const std::string& source : spec.initialization_scripts) add_script(source);

  // The view's signals are all connected by its owner, which holds what the shell knows of
  // it; downloads are announced by the network session.
  WebViewOwner::attach(app, view, spec);
  attach_download_handling(view, std::move(spec.on_download));
  attach_graceful_close(window);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(box), wrap_with_download_progress(GTK_WIDGET(view)));
  gtk_window_set_child(window, box);
  // attach_menu_bar looks the box up under this key and returns without adding a bar when it is
  // not there.
  g_object_set_data(G_OBJECT(window), kContentBoxKey, box);
  set_web_view(window, view);
  attach_menu_bar(window, gtk_application_get_menubar(app));
  // Must come before the window is presented: the icon is written when the window is realized, and
  // presenting it realizes it.
  set_window_icon(window, default_icon);
  const std::string href(spec.url.href());
  webkit_web_view_load_uri(view, href.c_str());
  gtk_window_present(window);
  return CreatedWindow{window, view};
}

}  // namespace halvora::shell::gtk
