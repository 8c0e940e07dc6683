#pragma once
// Rendering and memory choices that suit a single-application shell on the machine at
// hand, decided once per process. Nothing here changes what a page can see or do: only how
// the toolkit and WebKit draw, and what they keep around.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <string_view>

namespace halvora::shell::gtk {

// True for the GL_RENDERER text of an OpenGL implementation that runs on the CPU (Mesa's
// llvmpipe, softpipe and swrast, SwiftShader): GL there only emulates a GPU, at the cost
// of memory and CPU time, and draws nothing that plain software drawing would not.
bool is_software_gl_renderer(std::string_view renderer);

// True when `dri_folder` (the kernel's /dev/dri) holds a render node (renderD*): without
// one the machine has no GPU a program could use, and GL there can only be software.
bool has_gpu_render_node(const char* dri_folder);

// An environment variable the toolkit reads, with the value the shell gives it.
struct ToolkitSwitch {
  const char* variable;
  const char* value;
};

// The switch that keeps the toolkit of release `major`.`minor` (the one loaded, not the one
// built against) from setting GL up.
ToolkitSwitch toolkit_gl_off_switch(unsigned major, unsigned minor);

// Main thread, once, before the toolkit opens the display. On a machine without a GPU
// render node GL can only run in software, so the toolkit is told not to set GL up at all
// (on such a machine that set-up, which loads the software rasteriser, is most of the
// toolkit's start), and the software choices below are made without asking GL. A user's
// own GDK_DEBUG, GDK_DISABLE or GSK_RENDERER stands.
void choose_rendering_before_display();

// Main thread, once, after the toolkit has opened the display and before the first
// window is realised. Asks the toolkit's own GL set-up (which GTK has already made on
// X11 at initialisation) for its renderer. On software GL the toolkit is told to draw with
// cairo, unless the user chose a renderer of their own (GSK_RENDERER). Silent: a machine
// where GL cannot be asked keeps the defaults. Does nothing when the choice was made before
// the display was opened.
void choose_rendering(GdkDisplay* display);

// Main thread, once, before the first window. Without a compositing manager the X server
// shows a window's transparent pixels black, whatever the renderer: the rounded corners
// and soft shadows the theme draws around popovers (menus) and tooltips become black
// corners and frames. While the display has no compositing manager those are drawn square
// and without shadow; as soon as one starts, the theme's own look returns.
void keep_popups_opaque(GdkDisplay* display);

// The style sheet `keep_popups_opaque` adds on such displays.
extern const char* const kOpaquePopupsCss;

// A new web view of the shell's web context with the web view's share of the decision: on
// software GL, WebKit paints without GL compositing. Main thread.
WebKitWebView* new_tuned_web_view();

// The most memory, in MiB, the program may come to take, for a machine with
// `physical_bytes` of memory: a quarter of the machine, never less than 1.5 GiB (a busy page
// of the application takes a few hundred MiB) nor more than 4 GiB (far past any real page;
// a page beyond it is running away). A runaway page is then ended, and the machine keeps
// working.
std::uint64_t memory_kill_bound_mib(std::uint64_t physical_bytes);

// The most memory, in MiB, one web content process (or the network process) may take
// before WebKit ends it: the program's bound less 1 GiB, never less than 1 GiB. The GiB kept
// back is the rest of the program's share (the window's own process, the network process,
// the sandbox helpers: about 400 MiB together) and what a page running away takes between
// two of WebKit's checks (its reading of a process's memory is up to a second old).
std::uint64_t process_memory_limit_mib(std::uint64_t physical_bytes);

// The shell's one web context, every web view's, with the memory bound above for its web
// content processes (and the network process's). Made at the first call, which must come
// before anything else asks for a web context or WebKit's default network session; the
// application's start-up makes that call first. Main thread.
//
// When GL was turned off in the toolkit before the display opened (no render node), this
// process draws with cairo and never uses GL, yet WebKit's side of it sets up an EGL display
// when the web context is made; through Mesa that loads the software rasteriser and LLVM
// (~20 MiB, and 50-100 ms of the start before the web process is launched) for nothing. So
// while the context is made, libglvnd is shown no EGL vendor: WebKit's set-up fails at once
// and this process goes on without EGL (libglvnd reads the vendor list once per process).
// The variable that hides the vendors is removed as soon as the context exists, before any
// process is launched: the web process does need an EGL display. A user's own vendor list
// stands.
WebKitWebContext* shell_web_context();

}  // namespace halvora::shell::gtk
