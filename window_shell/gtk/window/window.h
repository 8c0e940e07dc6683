#pragma once
// Creating a window with its web view, and the web view's signals that reach the shell.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include <halvora/window_shell/window_shell.h>

namespace halvora::shell::gtk {

// Creates the window and its web view from `spec`, with the services' page scripts
// placed ahead of the window's own initialization scripts. Main thread only.
struct CreatedWindow {
  GtkWindow* window;  // owned by GTK (the application keeps it until it is closed)
  WebKitWebView* view;
};
Result<CreatedWindow> create_window(GtkApplication* app, WindowSpec spec,
                                    const std::vector<std::string>& service_scripts,
                                    const config::Icon& default_icon);

}  // namespace halvora::shell::gtk
