#include "image_model.h"

#include <algorithm>
#include <array>

namespace halvora::shell::commands {

Result<> validate_image(const ImageData& image) {
  if (image.width == 0 || image.height == 0) return fail("an image needs a width and a height");
  if (image.width > MAX_IMAGE_SIDE || image.height > MAX_IMAGE_SIDE ||
      std::uint64_t{image.width} * image.height > MAX_IMAGE_PIXELS) {
    return fail("the image is too large");
  }
  if (image.rgba.size() != std::uint64_t{image.width} * image.height * 4) {
    return fail("the pixels must be width * height * 4 bytes (red, green, blue, alpha)");
  }
  return {};
}

const char* sniff_image_type(std::span<const std::uint8_t> encoded) {
  static constexpr std::array<std::uint8_t, 8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr std::array<std::uint8_t, 3> jpeg = {0xff, 0xd8, 0xff};
  auto starts_with = [&](std::span<const std::uint8_t> magic) {
    return encoded.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), encoded.begin());
  };
  if (starts_with(png)) return "png";
  if (starts_with(jpeg)) return "jpeg";
  return nullptr;
}

}  // namespace halvora::shell::commands
