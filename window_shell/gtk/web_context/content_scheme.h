#pragma once
#include <webkit/webkit.h>

#include <halvora/config/shell_config.h>

namespace halvora::shell::gtk {

// Serves the shell's own content scheme from the table of embedded documents, with the
// content security policy as a response header. The table is empty, so every request
// finds nothing (404).
void register_content_scheme(WebKitWebContext* context, const config::ShellConfig& config);

}  // namespace halvora::shell::gtk
