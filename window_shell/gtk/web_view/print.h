#pragma once
// The print dialog of a web view.

#include <webkit/webkit.h>

namespace halvora::shell::gtk {

// Opens the print dialog for `view` on its window, the job named after the document's
// title as the page has it at that moment. Main thread only.
void run_print_dialog(WebKitWebView* view);

// Once per process, when the main loop is idle: builds a print dialog that is never shown
// and throws it away, so that GTK loads its print backends and the dialog's resources
// before the first print rather than during it. Main thread only.
void prepare_print_dialog();

}  // namespace halvora::shell::gtk
