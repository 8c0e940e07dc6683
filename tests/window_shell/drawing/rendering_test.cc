#include "drawing/renderer.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/opaque_popups.h"
#include "toolkit/compat.h"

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

// /dev/dri as the kernel fills it: card nodes alone (a display controller without a GPU
// that programs could use) do not count; a render node does.
TEST(GpuRenderNode, FoundOnlyWhereARenderNodeExists) {
  struct Case {
    std::vector<std::string> entries;
    bool gpu;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {{"card0"}, false},
      {{"by-path", "card0", "renderD128"}, true},
      {{"renderD129"}, true},
  };
  for (const Case& c : cases) {
    char pattern[] = "/tmp/hv-dri-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    for (const std::string& entry : c.entries) {
      ASSERT_TRUE(g_file_set_contents((folder + "/" + entry).c_str(), "", 0, nullptr));
    }
    EXPECT_EQ(has_gpu_render_node(folder.c_str()), c.gpu) << testing::PrintToString(c.entries);
    for (const std::string& entry : c.entries) g_remove((folder + "/" + entry).c_str());
    g_rmdir(folder.c_str());
  }
  EXPECT_FALSE(has_gpu_render_node("/nonexistent/dri"));
}

// GTK 4.16 moved "gl-disable" out of GDK_DEBUG (later releases warn about it on every start
// and keep GL on) into GDK_DISABLE=gl: the switch follows the toolkit loaded at run time.
TEST(ToolkitGlSwitch, FollowsTheLoadedToolkitRelease) {
  struct Case {
    unsigned major, minor;
    std::string variable, value;
  };
  const std::vector<Case> cases = {
      {4, 8, "GDK_DEBUG", "gl-disable"},   // Debian 12
      {4, 14, "GDK_DEBUG", "gl-disable"},  // the last release that reads it there
      {4, 16, "GDK_DISABLE", "gl"},       {4, 18, "GDK_DISABLE", "gl"},  // Debian 13
      {5, 0, "GDK_DISABLE", "gl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    const ToolkitSwitch chosen = toolkit_gl_off_switch(c.major, c.minor);
    EXPECT_EQ(chosen.variable, c.variable);
    EXPECT_EQ(chosen.value, c.value);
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
  compat::load_css(provider, kOpaquePopupsCss);
  EXPECT_EQ(errors, 0);
  g_object_unref(provider);
}

}  // namespace
}  // namespace halvora::shell::gtk
