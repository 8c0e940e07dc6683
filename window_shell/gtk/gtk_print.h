#pragma once
// The print dialog of a web view.

#include <webkit/webkit.h>

namespace halvora::shell::gtk {

// Opens the print dialog for `view` on its window, the job named after the document's
// title as the page has it at that moment. Main thread only.
void run_print_dialog(WebKitWebView* view);

}  // namespace halvora::shell::gtk
