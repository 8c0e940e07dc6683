#pragma once
// Images as resources: pixels in memory, 4 bytes a pixel (red, green, blue, alpha, not
// premultiplied), rows top to bottom without padding. Menus and tray items take their
// icons from here.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <halvora/window_shell/commands.h>

namespace halvora::shell::commands {

// Limits on what a page can make the shell hold or decode: 8192 pixels a side and 4 Mi
// pixels (16 MiB of pixels) in all. Icons are far smaller; the bound is there because a
// small compressed file can claim a huge image, and `rgba` answers every byte as JSON.
inline constexpr std::uint32_t MAX_IMAGE_SIDE = 8192;
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 4ull * 1024 * 1024;
// The most bytes an encoded image (from_bytes, from_path) may have.
inline constexpr std::size_t MAX_ENCODED_IMAGE_BYTES = 16 * 1024 * 1024;

struct ImageData {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// Checks the sizes against each other and against the limits.
Result<> validate_image(const ImageData& image);

class Image final : public Resource {
 public:
  explicit Image(ImageData data) : data_(std::move(data)) {}
  const ImageData& data() const { return data_; }
  std::uint64_t pixel_count() const override { return std::uint64_t{data_.width} * data_.height; }

 private:
  ImageData data_;
};

// The toolkit's decoders. Only PNG and JPEG are accepted: the toolkit knows many more
// formats, each a parser of its own that a page could feed.
class ImageBackend {
 public:
  virtual ~ImageBackend() = default;
  // Decodes a PNG or JPEG file's bytes to pixels; an error for anything else, for a
  // damaged file, or for an image beyond the limits above.
  virtual Result<ImageData> decode(std::span<const std::uint8_t> encoded) = 0;
};

// The kind of an encoded image from its first bytes, or null.
const char* sniff_image_type(std::span<const std::uint8_t> encoded);

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// The size a PNG (its header chunk) or JPEG (its first frame header) file claims, read
// before any decoder sees the file, or nullopt when the file does not say.
std::optional<ImageSize> claimed_image_size(std::span<const std::uint8_t> encoded);
// True when a PNG's chunks all arrive whole with their checksums right up to its end
// chunk, or a JPEG's segments and scans run to its end marker. The toolkit's decoders
// answer a cut file with the pixels they have, the rest invented.
bool encoded_image_complete(std::span<const std::uint8_t> encoded);
// `image` as a PNG file (8-bit RGBA, stored without compression): for those who take
// icons as files, such as a tray host's menu.
std::vector<std::uint8_t> encode_png(const ImageData& image);
// True when an image of `size` is within the limits above.
bool image_size_allowed(ImageSize size);

}  // namespace halvora::shell::commands
