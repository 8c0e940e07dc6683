#pragma once
// Rendering and memory choices that suit a single-application shell on the machine at
// hand, decided once per process. Nothing here changes what a page can see or do: only how
// the toolkit and WebKit draw, and what they keep around.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string_view>

namespace halvora::shell::gtk {

// True for the GL_RENDERER text of an OpenGL implementation that runs on the CPU (Mesa's
// llvmpipe, softpipe and swrast, SwiftShader): GL there only emulates a GPU, at the cost
// of memory and CPU time, and draws nothing that plain software drawing would not.
bool is_software_gl_renderer(std::string_view renderer);

// Main thread, once, after the toolkit has opened the display and before the first
// window is realised. Asks the toolkit's own GL set-up (which GTK has already made on
// X11 at initialisation) for its renderer. On software GL, and where a compositing manager
// runs, the toolkit is told to draw with cairo, unless the user chose a renderer of their
// own (GSK_RENDERER). Silent: a machine where GL cannot be asked keeps the defaults.
void choose_rendering(GdkDisplay* display);

// The web view's share of the decision: on software GL, WebKit paints without GL
// compositing. Call before the view loads anything.
void tune_web_view(WebKitWebView* view);

}  // namespace halvora::shell::gtk
