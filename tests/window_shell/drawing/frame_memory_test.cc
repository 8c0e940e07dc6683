#include "drawing/frame_memory.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace halvora::shell::gtk {
namespace {

// Only cairo drawing keeps frame buffers in this process: GL (a GPU's, or the user's choice)
// keeps the C library's own behaviour.
TEST(FrameMemory, OnlyCairoDrawingIsCounted) {
  EXPECT_FALSE(draws_with_cairo(nullptr));  // the toolkit's own choice: GL
  const struct {
    const char* renderer;
    bool cairo;
  } cases[] = {{"", false},       {"gl", false},   {"ngl", false},
               {"vulkan", false}, {"cairo", true}, {"cairo2", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(draws_with_cairo(c.renderer), c.cairo) << c.renderer;
  }
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Frames as the toolkit's cairo renderer draws them: three buffers of a 1280x820 window made,
// written all over and freed, frame after frame. Without the thresholds the C library hands
// the freed buffers back at the end of each frame (more than its trim threshold is free at
// the heap's top) and each frame faults every page in again (~3,000 faults a frame).
TEST(FrameMemory, FramesReuseThePreviousFramesPages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // These sanitizers bring an allocator of their own, which the C library's thresholds do
  // not reach (and which hands large blocks back at once): there is nothing to measure.
  GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
#endif
  const char* before = g_getenv("GSK_RENDERER");
  const std::string kept = before != nullptr ? before : "";
  g_setenv("GSK_RENDERER", "cairo", TRUE);
  reuse_frame_buffers();
  if (before != nullptr) {
    g_setenv("GSK_RENDERER", kept.c_str(), TRUE);
  } else {
    g_unsetenv("GSK_RENDERER");
  }

  constexpr std::size_t kFrameBytes = 1280 * 820 * 4;
  auto draw_frame = [] {
    std::vector<void*> buffers;
    for (int n = 0; n < 3; ++n) {
      void* buffer = std::malloc(kFrameBytes);
      ASSERT_NE(buffer, nullptr);
      std::memset(buffer, n + 1, kFrameBytes);
      buffers.push_back(buffer);
    }
    for (void* buffer : buffers) std::free(buffer);
  };
  draw_frame();  // the first frame maps its pages
  const long start = minor_faults();
  constexpr int kFrames = 20;
  for (int n = 0; n < kFrames; ++n) draw_frame();
  const long per_frame = (minor_faults() - start) / kFrames;
  EXPECT_LT(per_frame, 100) << "page faults per frame";

  const FrameHeapThresholds thresholds = frame_heap_thresholds();
  EXPECT_GE(thresholds.mmap_bytes, std::size_t{3840} * 2160 * 4);  // a 4K window's buffer
  EXPECT_GE(thresholds.trim_bytes, 3 * kFrameBytes);
}

}  // namespace
}  // namespace halvora::shell::gtk
