#pragma once
// The progress of running downloads, shown over the web view: a small box in the bottom
// right corner with one row per download that has run for more than a second (its file
// name, a progress bar and a cancel button). A row goes away when its download ends.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

namespace halvora::shell::gtk {

// Puts `view` into an overlay that can show download progress over it; returns the
// overlay, to be placed where the view would have gone.
GtkWidget* wrap_with_download_progress(GtkWidget* view);

// Shows `download` of `view` (wrapped as above; otherwise nothing is shown) once it has
// run for a second, until it ends. The cancel button cancels the download, which then
// ends as failed (cancelled by the user). Main thread only.
void track_download_progress(WebKitWebView* view, WebKitDownload* download,
                             const std::string& file_name);

}  // namespace halvora::shell::gtk
