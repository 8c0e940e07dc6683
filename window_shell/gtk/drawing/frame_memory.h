#pragma once
// The memory behind the frames the toolkit draws in software.

#include <cstddef>
#include <string_view>

namespace halvora::shell::gtk {

// True when the toolkit's windows are drawn with cairo, for the renderer the toolkit was
// told to use (GSK_RENDERER, as the shell or the user set it; empty or null: the
// toolkit's own choice, GL).
bool draws_with_cairo(const char* gsk_renderer);

// The heap thresholds that let every frame reuse the previous frame's buffers.
struct FrameHeapThresholds {
  std::size_t mmap_bytes;  // blocks up to this size come from the heap, not their own mapping
  std::size_t trim_bytes;  // free memory at the heap's top kept mapped, up to this much
};
FrameHeapThresholds frame_heap_thresholds();

// Main thread, once, after the renderer has been chosen and before the first window.
//
// With cairo the toolkit draws each frame of a window into image buffers of the window's
// size made for that frame and freed after it: the window's background filled in, the web
// view's picture copied over it. The C library hands memory freed at the top of its heap
// back to the system as soon as a little more than one such buffer is free there, so every
// frame (one per keystroke) began by faulting in fresh, zeroed pages: measured, half of
// this process's time per keystroke, in the kernel. Keeping those pages between frames
// costs the buffers of one frame (a few MiB for a usual window) and saves that time.
// Nothing changes when the toolkit draws with GL: its buffers live in the driver.
void reuse_frame_buffers();

}  // namespace halvora::shell::gtk
