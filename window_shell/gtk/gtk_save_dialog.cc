// The save dialog of the GTK backend.

#include <gtk/gtk.h>

#include <optional>

#include "gtk_app.h"
#include "main_thread.h"
#include "signals.h"

namespace halvora::shell::gtk {

Result<std::optional<std::filesystem::path>> GtkShellApp::save_dialog(
    std::optional<std::filesystem::path> start_folder, std::optional<std::string> proposed_name) {
  // The lambda borrows both parameters by reference, which works because this call waits for its
  // result.
  return run_on_main_and_wait([&]() -> Result<std::optional<std::filesystem::path>> {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (start_folder && !start_folder->empty()) {
      GFile* folder = g_file_new_for_path(start_folder->c_str());
      // The null error argument means a folder that cannot be set is passed over and the dialog
      // still opens.
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
      g_object_unref(folder);
    }
    if (proposed_name) {
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), proposed_name->c_str());
    }
    // Lives on this stack frame and is shared with the response handler, so the loop must end
    // before the frame does. The response starts as cancel, so only an explicit accept yields a
    // path.
    struct Wait {
      GMainLoop* loop;
      int response = GTK_RESPONSE_CANCEL;
    } wait{g_main_loop_new(nullptr, FALSE)};
    connect<void(GtkNativeDialog*, int)>(chooser, "response",
                                         [&wait](GtkNativeDialog*, int response) {
                                           wait.response = response;
                                           g_main_loop_quit(wait.loop);
                                         });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    // The dialog is modal for the caller: wait for the answer in a nested loop.
    g_main_loop_run(wait.loop);
    g_main_loop_unref(wait.loop);
    // Stays empty when the user cancels, and also when the chosen file has no local path, since
    // g_file_get_path then returns null.
    std::optional<std::filesystem::path> chosen;
    if (wait.response == GTK_RESPONSE_ACCEPT) {
      if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser))) {
        if (char* path = g_file_get_path(file)) {
          chosen = std::filesystem::path(path);
          g_free(path);
        }
        g_object_unref(file);
      }
    }
    // Destroying a native dialog hides it but does not drop the caller's reference, so the unref
    // below is needed as well.
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
    g_object_unref(chooser);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return chosen;
  });
}

}  // namespace halvora::shell::gtk
