// The save dialog of the GTK backend: a native file chooser, transient for the window it
// is asked for, answered through its response signal (no nested main loop).

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "app/main_thread.h"
#include "app/running_app.h"
#include "toolkit/guarded.h"
#include "toolkit/owned.h"
#include "toolkit/signals.h"

namespace halvora::shell::gtk {
namespace {

std::optional<std::filesystem::path> chosen_path(GtkFileChooser* chooser) {
  std::optional<std::filesystem::path> chosen;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  g_autoptr(GFile) file = gtk_file_chooser_get_file(chooser);
  g_autofree char* path = file != nullptr ? g_file_get_path(file) : nullptr;
  if (path != nullptr) chosen = std::filesystem::path(path);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return chosen;
}

}  // namespace

void RunningApp::save_dialog(std::string_view parent,
                             std::optional<std::filesystem::path> start_folder,
                             std::optional<std::string> proposed_name,
                             SaveDialogCompletion on_done) {
  // GtkFileDialog (GTK 4.10) would be the successor; GTK 4.8 has the native chooser.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, channel_->views().window(parent).get(),
                                  GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  if (start_folder && !start_folder->empty()) {
    g_autoptr(GFile) folder = g_file_new_for_path(start_folder->c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
  }
  if (proposed_name) {
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), proposed_name->c_str());
  }
  G_GNUC_END_IGNORE_DEPRECATIONS

  // The chooser holds itself (our reference) until it has answered once.
  auto done = std::make_shared<SaveDialogCompletion>(std::move(on_done));
  connect<void(GtkNativeDialog*, int)>(
      chooser, "response", [done](GtkNativeDialog* dialog, int response) {
        if (!*done) return;
        std::optional<std::filesystem::path> chosen;
        if (response == GTK_RESPONSE_ACCEPT) chosen = chosen_path(GTK_FILE_CHOOSER(dialog));
        SaveDialogCompletion call = std::move(*done);
        *done = nullptr;
        gtk_native_dialog_hide(dialog);
        // Our reference, released after this emission has finished with it.
        post_to_main(
            [kept = Owned<GtkNativeDialog>(dialog)] { gtk_native_dialog_destroy(kept.get()); });
        guarded([&] { call(chosen); });
      });
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace halvora::shell::gtk
