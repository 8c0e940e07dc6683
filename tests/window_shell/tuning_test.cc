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

// The style sheet for displays without a compositing manager is only read there: a typo in
// it would go unnoticed on every machine that composites.
TEST(OpaquePopups, StyleSheetParsesWithoutErrors) {
  GtkCssProvider* provider = gtk_css_provider_new();
  int errors = 0;
  g_signal_connect(provider, "parsing-error",
                   G_CALLBACK(+[](GtkCssProvider*, GtkCssSection*, GError*, gpointer count) {
                     ++*static_cast<int*>(count);
                   }),
                   &errors);
  gtk_css_provider_load_from_data(provider, kOpaquePopupsCss, -1);
  EXPECT_EQ(errors, 0);
  g_object_unref(provider);
}

}  // namespace
}  // namespace halvora::shell::gtk
