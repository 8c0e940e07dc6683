#include "gtk_tuning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvora::shell::gtk {
namespace {

struct RendererCase {
  std::string renderer;
  bool software;
};

// GL_RENDERER texts as Mesa, SwiftShader and the GPU drivers report them.
TEST(SoftwareGlRenderer, TellsCpuRenderersFromGpus) {
  const std::vector<RendererCase> cases = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa X11 swrast", true},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Intel(R) UHD Graphics 620 (KBL GT2))", false},
      {"", false},  // GL could not be asked: keep the toolkit's defaults
  };
  for (const RendererCase& c : cases) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(is_software_gl_renderer(c.renderer), c.software);
  }
}

}  // namespace
}  // namespace halvora::shell::gtk
