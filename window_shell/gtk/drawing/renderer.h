#pragma once
// How the toolkit and WebKit draw on the machine at hand, decided once per process: with
// the GPU where there is one, in software where GL could only emulate one. Nothing here
// changes what a page can see or do.

#include <gtk/gtk.h>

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

// Main thread, after the choice above. True when GL runs in software only: web views then
// paint without GL compositing.
bool draws_in_software();

// Main thread, after the choice above. True when the shell turned GL off in the toolkit
// before the display opened (no render node): this process then never uses GL.
bool toolkit_gl_turned_off();

}  // namespace halvora::shell::gtk
