// Build-time tool: decodes a PNG and writes a C++ source holding its RGBA pixels, so the
// program carries its window icon as raw data and never decodes it at run time.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_to_rgba INPUT.png OUTPUT.cc\n");
    return 2;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::fprintf(stderr, "png_to_rgba: %s: %s\n", argv[1], image.message);
    return 1;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "png_to_rgba: %s: %s\n", argv[1], image.message);
    return 1;
  }
  std::ofstream out(argv[2]);
  out << "// Generated from "
      << "the window icon PNG at build time. Do not edit.\n"
      << "#include \"window_icon_data.h\"\n"
      << "namespace halvora::config {\n"
      << "const int kWindowIconWidth = " << image.width << ";\n"
      << "const int kWindowIconHeight = " << image.height << ";\n"
      << "const std::size_t kWindowIconBytes = " << pixels.size() << ";\n"
      << "const std::uint8_t kWindowIconRgba[] = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(pixels[i]) << ",";
  }
  out << "\n};\n}  // namespace halvora::config\n";
  return out ? 0 : 1;
}
