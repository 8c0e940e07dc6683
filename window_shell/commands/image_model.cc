/*
 * Checks raw images against the limits, inspects encoded PNG and JPEG bytes without decoding them,
 * and writes PNG files. The inspection starts from the signature found by `sniff_image_type`,
 * which selects the PNG or JPEG walk. `claimed_image_size` reads just far enough to find the
 * dimensions, which `image_size_allowed` can then judge, while `encoded_image_complete` walks to
 * the end mark. The functions are independent of one another's results and share no changing
 * state.
 */
#include "image_model.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace halvora::shell::commands {

// The side limits are tested before the products, which are computed in 64 bits. A 2 x 3 image
// must have exactly 24 bytes.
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

// Input shorter than a signature, empty included, does not match it. The result is a string
// literal, so nobody frees it, and callers compare its text, not its address.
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
// Reads `count` bytes, at most 4, most significant first: 0x01 0x02 gives 258. The caller makes
// sure that they exist.
std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}
}  // namespace

namespace {

std::uint32_t big_endian32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The CRC-32 that PNG uses, one byte at a time through a table built on the first call.
// `png_complete` checks with it and `encode_png` writes with it.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xffffffffu;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// A chunk is length (4), type (4), data and checksum (4), so it takes 12 + length bytes: a 13-byte
// IHDR at 8 puts the next chunk at 33. Pixel data is not inflated, and bytes after IEND are
// ignored.
bool png_complete(std::span<const std::uint8_t> b) {
  std::size_t at = 8;  // after the signature
  while (at + 12 <= b.size()) {
    const std::uint32_t length = big_endian32(b, at);
    // The loop condition guarantees 12 bytes from `at`, so the subtraction cannot wrap; adding to
    // `length` instead could, where size_t has 32 bits.
    if (length > b.size() - at - 12) return false;  // cut inside the chunk
    const auto typed = b.subspan(at + 4, 4 + length);
    // The checksum covers type and data but not the length. It is tested before the type, so a
    // damaged IEND does not count as the end.
    if (crc32(typed) != big_endian32(b, at + 8 + length)) return false;
    if (std::equal(typed.begin(), typed.begin() + 4, "IEND")) return true;
    at += 12 + length;
  }
  return false;
}

bool jpeg_complete(std::span<const std::uint8_t> b) {
  std::size_t at = 2;  // after SOI
  while (at + 2 <= b.size()) {
    if (b[at] != 0xff) return false;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xd9) return true;                             // EOI
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // no length
      at += 2;
      continue;
    }
    if (at + 4 > b.size()) return false;
    // The length counts its own two bytes but not the marker: a stored length of 12 moves `at` by
    // 14. Below 2 it would be malformed.
    const std::size_t length = std::size_t{b[at + 2]} << 8 | b[at + 3];
    if (length < 2 || at + 2 + length > b.size()) return false;
    at += 2 + length;
    if (marker == 0xda) {  // a scan: entropy-coded data up to the next real marker
      // Within scan data, 0xff 0x00 stands for a plain 0xff byte and 0xd0 to 0xd7 are restart
      // markers, so neither ends the scan. The outer loop takes over at the marker found, which
      // may open another scan.
      while (at + 1 < b.size() &&
             !(b[at] == 0xff && b[at + 1] != 0x00 && (b[at + 1] < 0xd0 || b[at + 1] > 0xd7))) {
        ++at;
      }
      if (at + 1 >= b.size()) return false;
    }
  }
  return false;
}

}  // namespace

// Expects an image that `validate_image` accepts: rows are copied by width and height without a
// look at the length of `rgba`.
std::vector<std::uint8_t> encode_png(const ImageData& image) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto put32 = [](std::vector<std::uint8_t>& to, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      to.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, so that the checksum starts at the type.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(std::span(out).subspan(start)));
  };
  std::vector<std::uint8_t> header;
  put32(header, image.width);
  put32(header, image.height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  chunk("IHDR", header);

  // Rows, each after filter byte 0, in stored deflate blocks inside a zlib stream.
  std::vector<std::uint8_t> raw;
  const std::size_t row = std::size_t{image.width} * 4;
  raw.reserve((row + 1) * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), image.rgba.begin() + static_cast<long>(row * y),
               image.rgba.begin() + static_cast<long>(row * (y + 1)));
  }
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  std::size_t at = 0;
  do {
    // A stored block has a 16-bit length, hence the cap: 100000 raw bytes become blocks of 65535
    // and 34465. The flag 1 marks the last block, and the length is followed by its complement,
    // both low byte first.
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    zlib.push_back(at + n == raw.size() ? 1 : 0);
    zlib.insert(zlib.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                             static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
    zlib.insert(zlib.end(), raw.begin() + static_cast<long>(at),
                raw.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < raw.size());
  // Computed over the raw rows, not the block headers. A single 0 byte gives a = 1 and b = 1,
  // stored as 0x00010001.
  std::uint32_t a = 1, b = 0;  // Adler-32
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(zlib, b << 16 | a);
  chunk("IDAT", zlib);
  chunk("IEND", {});
  return out;
}

bool encoded_image_complete(std::span<const std::uint8_t> encoded) {
  const char* type = sniff_image_type(encoded);
  if (type == nullptr) return false;
  return std::string_view(type) == "png" ? png_complete(encoded) : jpeg_complete(encoded);
}

// The result is only a claim: neither checksums nor pixel data are looked at, and the sizes may be
// 0 or beyond the limits.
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
    // The frame header comes before the scan it describes, so searching on would only read
    // compressed data as markers.
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // end, or scan data
    const std::uint32_t length = big_endian(encoded, at + 2, 2);
    if (length < 2) return std::nullopt;
    if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
      if (at + 9 > encoded.size()) return std::nullopt;
      // Height is stored before width: 0x02 0x58 0x03 0x20 at `at + 5` means 600 high and 800
      // wide, giving {800, 600}.
      return ImageSize{big_endian(encoded, at + 7, 2), big_endian(encoded, at + 5, 2)};
    }
    // A length that leads past the end simply ends the loop, and the answer is nullopt.
    at += 2 + length;
  }
  return std::nullopt;
}

// Applies the same limits as `validate_image`, but needs no pixels, so it can judge a claimed size
// before decoding.
bool image_size_allowed(ImageSize size) {
  return size.width > 0 && size.height > 0 && size.width <= MAX_IMAGE_SIDE &&
         size.height <= MAX_IMAGE_SIDE &&
         std::uint64_t{size.width} * size.height <= MAX_IMAGE_PIXELS;
}

}  // namespace halvora::shell::commands
