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
// X11 at initialisation) for its renderer. On software GL the toolkit is told to draw with
// cairo, unless the user chose a renderer of their own (GSK_RENDERER). Silent: a machine
// where GL cannot be asked keeps the defaults.
void choose_rendering(GdkDisplay* display);

// Main thread, once, before the first window. Without a compositing manager the X server
// shows a window's transparent pixels black, whatever the renderer: the rounded corners
// and soft shadows the theme draws around popovers (menus) and tooltips become black
// corners and frames. While the display has no compositing manager those are drawn square
// and without shadow; as soon as one starts, the theme's own look returns.
void keep_popups_opaque(GdkDisplay* display);

// The style sheet `keep_popups_opaque` adds on such displays.
extern const char* const kOpaquePopupsCss;

// The web view's share of the decision: on software GL, WebKit paints without GL
// compositing. Call before the view loads anything.
void tune_web_view(WebKitWebView* view);

}  // namespace halvora::shell::gtk
