#include "image_model.h"

#include <algorithm>
#include <array>
#include <string_view>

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

namespace {
std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}
}  // namespace

std::optional<ImageSize> claimed_image_size(std::span<const std::uint8_t> encoded) {
  const char* type = sniff_image_type(encoded);
  if (type == nullptr) return std::nullopt;
  if (std::string_view(type) == "png") {
    // Signature (8), chunk length (4), "IHDR" (4), width (4), height (4).
    if (encoded.size() < 24 || !std::equal(encoded.begin() + 12, encoded.begin() + 16, "IHDR")) {
      return std::nullopt;
    }
    return ImageSize{big_endian(encoded, 16, 4), big_endian(encoded, 20, 4)};
  }
  // JPEG: walk the marker segments up to the first frame header (SOF0..SOF15, except
  // DHT, JPG and DAC, which share the range).
  std::size_t at = 2;
  while (at + 4 <= encoded.size()) {
    if (encoded[at] != 0xff) return std::nullopt;
    const std::uint8_t marker = encoded[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // end, or scan data
    const std::uint32_t length = big_endian(encoded, at + 2, 2);
    if (length < 2) return std::nullopt;
    if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
      if (at + 9 > encoded.size()) return std::nullopt;
      return ImageSize{big_endian(encoded, at + 7, 2), big_endian(encoded, at + 5, 2)};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

bool image_size_allowed(ImageSize size) {
  return size.width > 0 && size.height > 0 && size.width <= MAX_IMAGE_SIDE &&
         size.height <= MAX_IMAGE_SIDE &&
         std::uint64_t{size.width} * size.height <= MAX_IMAGE_PIXELS;
}

}  // namespace halvora::shell::commands
