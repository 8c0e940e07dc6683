#include "drawing/frame_memory.h"

#include <glib.h>
#include <malloc.h>

#include <cstring>

namespace halvora::shell::gtk {

namespace {

constexpr std::size_t MiB = 1024 * 1024;

}  // namespace

bool draws_with_cairo(const char* gsk_renderer) {
  return gsk_renderer != nullptr && std::strcmp(gsk_renderer, "cairo") == 0;
}

FrameHeapThresholds frame_heap_thresholds() {
  // 32 MiB is the largest block the C library lets come from the heap (a 3840x2160 window's
  // buffer is 31.6 MiB); as much free memory is kept, so one frame's buffers stay mapped
  // for the next one while anything larger still goes back to the system.
  return {32 * MiB, 32 * MiB};
}

void reuse_frame_buffers() {
  if (!draws_with_cairo(g_getenv("GSK_RENDERER"))) return;
  const FrameHeapThresholds thresholds = frame_heap_thresholds();
  // Either setting alone would fix the other at its start-up value (blocks above 128 KiB
  // mapped one by one): both are set.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(thresholds.mmap_bytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(thresholds.trim_bytes));
}

}  // namespace halvora::shell::gtk
