/*
 * Shows a row over the web view for a download still running one second after tracking began.
 * Wrapping the view puts it in an overlay with a hidden box, which the overlay remembers under a
 * data key. Tracking starts a timer that holds the view, the download and an ended flag; when it
 * fires, a row is built only if both still exist and the flag is unset. From then on the
 * download's own signals move the bar and remove the row. Data keys on the overlay, the row and
 * the download link these objects, so the handlers need no table of their own.
 */
#include "downloads/download_progress.h"

#include <memory>

#include "toolkit/weak_object.h"

namespace halvora::shell::gtk {
namespace {

constexpr const char* kRowsKey = "halvora-download-rows";
constexpr const char* kRowKey = "halvora-download-row";
constexpr const char* kBarKey = "halvora-download-bar";
constexpr guint kShowAfterMs = 1000;

// Finds the box through the view's direct parent, so the view must stay the immediate child of the
// overlay. In any other parent the result is null and no row is shown.
GtkWidget* rows_of(WebKitWebView* view) {
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view));
  if (parent == nullptr || !GTK_IS_OVERLAY(parent)) return nullptr;
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(parent), kRowsKey));
}

// With a known length the bar shows a fraction, so 250 of 1000 bytes gives about 0.25. Without a
// response or a positive length there is nothing to divide by, and each call moves the bar one
// pulse step instead.
void update_bar(WebKitDownload* download, GtkProgressBar* bar) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (response != nullptr && webkit_uri_response_get_content_length(response) > 0) {
    gtk_progress_bar_set_fraction(bar, webkit_download_get_estimated_progress(download));
  } else {
    gtk_progress_bar_pulse(bar);
  }
}

// The row of `download`, when one is showing.
GtkWidget* row_of(WebKitDownload* download) {
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(download), kRowKey));
}

void remove_row(WebKitDownload* download) {
  GtkWidget* row = row_of(download);
  if (row == nullptr) return;
  // Cleared before the box lets go of the row, which may destroy it: row_of must not return a dead
  // widget afterwards.
  g_object_set_data(G_OBJECT(download), kRowKey, nullptr);
  GtkWidget* rows = gtk_widget_get_parent(row);
  if (rows != nullptr) {
    gtk_box_remove(GTK_BOX(rows), row);
    if (gtk_widget_get_first_child(rows) == nullptr) gtk_widget_set_visible(rows, FALSE);
  }
}

// The signal's byte count is that of the latest chunk only, so it is ignored and the bar reads the
// totals from the download.
void on_received(WebKitDownload* download, guint64, gpointer) {
  if (GtkWidget* row = row_of(download)) {
    update_bar(download, GTK_PROGRESS_BAR(g_object_get_data(G_OBJECT(row), kBarKey)));
  }
}

void on_finished(WebKitDownload* download, gpointer) { remove_row(download); }

// Does not touch the row: the cancelled download still emits "finished", and that removes it.
void on_cancel_clicked(GtkButton*, gpointer download) {
  webkit_download_cancel(WEBKIT_DOWNLOAD(download));
}

// Builds the row of a download that has run for a second and is still running.
void show_row(WebKitWebView* view, WebKitDownload* download, const std::string& file_name) {
  GtkWidget* rows = rows_of(view);
  // The second test keeps a download to one row, since its data key can name only one.
  if (rows == nullptr || row_of(download) != nullptr) return;

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(row, "osd");
  gtk_widget_set_name(row, "halvora-download");
  GtkWidget* label = gtk_label_new(file_name.empty() ? "indirme" : file_name.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  // Equal minimum and maximum widths give long and short names the same space, so the bars of all
  // rows line up.
  gtk_label_set_width_chars(GTK_LABEL(label), 18);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 18);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  GtkWidget* bar = gtk_progress_bar_new();
  // Read out as "<file>, progress bar, n %" rather than a bare progress bar.
  gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 gtk_label_get_text(GTK_LABEL(label)), -1);
  gtk_widget_set_size_request(bar, 140, -1);
  gtk_widget_set_valign(bar, GTK_ALIGN_CENTER);
  GtkWidget* cancel = gtk_button_new_with_label("Iptal");
  gtk_widget_set_tooltip_text(cancel, "Indirmeyi iptal et");
  gtk_widget_set_size_request(cancel, 72, -1);
  gtk_box_append(GTK_BOX(row), label);
  gtk_box_append(GTK_BOX(row), bar);
  gtk_box_append(GTK_BOX(row), cancel);
  for (GtkWidget* w : {label, bar, cancel}) {
    gtk_widget_set_margin_top(w, 6);
    gtk_widget_set_margin_bottom(w, 6);
  }
  gtk_widget_set_margin_start(label, 12);
  gtk_widget_set_margin_end(cancel, 8);

  // The row keeps the download alive while it shows; the download's signals drive it and
  // are cut when the row goes.
  g_object_set_data_full(G_OBJECT(row), "halvora-download", g_object_ref(download), g_object_unref);
  // Neither pointer holds a reference. They let a handler that is given only the download reach
  // its row, and from there the bar.
  g_object_set_data(G_OBJECT(row), kBarKey, bar);
  g_object_set_data(G_OBJECT(download), kRowKey, row);
  g_signal_connect_object(cancel, "clicked", G_CALLBACK(on_cancel_clicked), download,
                          GConnectFlags{});
  g_signal_connect_object(download, "received-data", G_CALLBACK(on_received), row, GConnectFlags{});
  g_signal_connect_object(download, "finished", G_CALLBACK(on_finished), row, GConnectFlags{});
  // Sets the bar from what has arrived already, without waiting for the next chunk.
  update_bar(download, GTK_PROGRESS_BAR(bar));

  gtk_box_append(GTK_BOX(rows), row);
  gtk_widget_set_visible(rows, TRUE);
}

// What the timer needs after its delay. The view and download are looked up again when it fires,
// as either may be gone by then.
struct Pending {
  std::shared_ptr<WeakObject> view;
  std::shared_ptr<WeakObject> download;
  std::string file_name;
  bool ended = false;
};

}  // namespace

GtkWidget* wrap_with_download_progress(GtkWidget* view) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), view);
  GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_set_halign(rows, GTK_ALIGN_END);
  gtk_widget_set_valign(rows, GTK_ALIGN_END);
  gtk_widget_set_margin_end(rows, 16);
  gtk_widget_set_margin_bottom(rows, 16);
  gtk_widget_set_visible(rows, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), rows);
  g_object_set_data(G_OBJECT(overlay), kRowsKey, rows);
  return overlay;
}

void track_download_progress(WebKitWebView* view, WebKitDownload* download,
                             const std::string& file_name) {
  auto* pending = new Pending{std::make_shared<WeakObject>(view),
                              std::make_shared<WeakObject>(download), file_name};
  // A download that ends within the second never shows.
  g_signal_connect_data(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer ended) {
                          *static_cast<bool*>(ended) = true;
                        }),
                        &pending->ended, nullptr, GConnectFlags{});
  // The destroy function frees the Pending once the callback has returned G_SOURCE_REMOVE, so the
  // callback can use it to its last line.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kShowAfterMs,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        Owned<WebKitWebView> v = p->view->get<WebKitWebView>();
        Owned<WebKitDownload> d = p->download->get<WebKitDownload>();
        if (v && d && !p->ended) show_row(v.get(), d.get(), p->file_name);
        if (d) {
          // The handler writes into the Pending, so it must be cut before that is freed. No
          // handler id is kept; the address of the flag, unique to this Pending, identifies it. If
          // the download is gone, its handlers went with it.
          g_signal_handlers_disconnect_matched(d.get(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                               &p->ended);
        }
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<Pending*>(data); });
}

}  // namespace halvora::shell::gtk
