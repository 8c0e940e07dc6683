/*
 * Moves each pixel's alpha byte to the front: 10 20 30 FF becomes FF 10 20 30.
 */
#include "tray_model.h"

namespace halvora::shell::commands {

std::vector<std::uint8_t> to_argb32_network(const ImageData& image) {
  std::vector<std::uint8_t> out(image.rgba.size());
  // Testing i + 3 leaves an incomplete last pixel as zeros instead of reading past the end.
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 3];
    out[i + 1] = image.rgba[i];
    out[i + 2] = image.rgba[i + 1];
    out[i + 3] = image.rgba[i + 2];
  }
  return out;
}

}  // namespace halvora::shell::commands
