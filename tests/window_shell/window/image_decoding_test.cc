// Decoding through gdk-pixbuf: PNG and JPEG files made here decode to the pixels they
// were made from; other formats, damaged files and oversized images are refused.

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cstring>

#include "window/image_decoding.h"

namespace halvora::shell::gtk {
namespace {

// A 3x2 image with an alpha channel, encoded by gdk-pixbuf as `type`.
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& rgba, int width, int height,
                                 const char* type, bool alpha) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = alpha ? 4 : 3;
  guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::memcpy(pixels + y * stride + x * channels, rgba.data() + (y * width + x) * 4, channels);
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr));
  std::vector<std::uint8_t> out(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, std::vector<std::uint8_t> chunk) {
  put32(out, static_cast<std::uint32_t>(chunk.size() - 4));
  out.insert(out.end(), chunk.begin(), chunk.end());
  put32(out, crc32(chunk.data(), chunk.size()));
}

// A PNG claiming `width` x `height`: a valid header chunk, then the start of pixel data
// (the decoder learns the size there) that is not worth decoding.
std::vector<std::uint8_t> png_header(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header = {'I', 'H', 'D', 'R'};
  put32(header, width);
  put32(header, height);
  for (std::uint8_t b : {8, 6, 0, 0, 0}) header.push_back(b);  // 8-bit RGBA
  put_chunk(out, header);
  put_chunk(out, {'I', 'D', 'A', 'T', 0x78, 0x9c, 0, 0, 0, 0});
  return out;
}

const std::vector<std::uint8_t> kPixels = {255, 0,  0,  255, 0,  255, 0,  128, 0,   0,   255, 0,
                                           10,  20, 30, 255, 40, 50,  60, 200, 255, 255, 255, 255};

TEST(PixbufImageBackend, DecodesPngToItsPixels) {
  PixbufImageBackend backend;
  auto decoded = backend.decode(encode(kPixels, 3, 2, "png", true));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->height, 2u);
  EXPECT_EQ(decoded->rgba, kPixels);
}

TEST(PixbufImageBackend, DecodesJpegWithAnOpaqueAlpha) {
  // A flat colour survives JPEG's loss closely enough to compare.
  std::vector<std::uint8_t> flat;
  for (int i = 0; i < 16 * 16; ++i) flat.insert(flat.end(), {200, 100, 50, 255});
  PixbufImageBackend backend;
  auto decoded = backend.decode(encode(flat, 16, 16, "jpeg", false));
  ASSERT_TRUE(decoded) << decoded.error().message;
  ASSERT_EQ(decoded->rgba.size(), flat.size());
  for (std::size_t i = 0; i < flat.size(); ++i) {
    EXPECT_NEAR(decoded->rgba[i], flat[i], 4) << "byte " << i;
  }
}

TEST(PixbufImageBackend, RefusesWhatItShouldNotDecode) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* error_contains;
  };
  std::vector<std::uint8_t> cut = encode(kPixels, 3, 2, "png", true);
  cut.resize(cut.size() / 2);
  std::vector<std::uint8_t> bmp = encode(kPixels, 3, 2, "bmp", false);
  const std::vector<Case> cases = {
      {"bmp", bmp, "not a PNG or JPEG"},
      {"gif signature", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a PNG or JPEG"},
      {"empty", {}, "not a PNG or JPEG"},
      {"png cut in half", cut, "could not be decoded"},
      {"png of 100000 x 100000", png_header(100000, 100000), "too large"},
      {"png of 20000 x 1", png_header(20000, 1), "too large"},
  };
  PixbufImageBackend backend;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = backend.decode(c.bytes);
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().message.find(c.error_contains), std::string::npos)
        << decoded.error().message;
  }
}

TEST(EncodePng, ADecoderReadsBackThePixels) {
  // Wider than one stored deflate block (65,535 bytes) so that several are written.
  commands::ImageData image{200, 90, {}};
  for (std::uint32_t i = 0; i < image.width * image.height; ++i) {
    image.rgba.insert(image.rgba.end(),
                      {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                       static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i % 3)});
  }
  PixbufImageBackend backend;
  for (const commands::ImageData& which : {commands::ImageData{3, 2, kPixels}, image}) {
    auto decoded = backend.decode(commands::encode_png(which));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->width, which.width);
    EXPECT_EQ(decoded->height, which.height);
    EXPECT_EQ(decoded->rgba, which.rgba);
  }
}

TEST(PixbufImageBackend, EveryCutOrDamagedFileIsRefused) {
  // The decoders answer a cut file with the pixels they have and invent the rest.
  std::vector<std::uint8_t> flat;
  for (int i = 0; i < 16 * 16; ++i) flat.insert(flat.end(), {200, 100, 50, 255});
  PixbufImageBackend backend;
  for (const char* type : {"png", "jpeg"}) {
    const auto whole =
        encode(type == std::string("png") ? kPixels : flat, type == std::string("png") ? 3 : 16,
               type == std::string("png") ? 2 : 16, type, type == std::string("png"));
    ASSERT_TRUE(backend.decode(whole)) << type;
    for (std::size_t size = 3; size < whole.size(); ++size) {
      std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
      auto decoded = backend.decode(cut);
      EXPECT_FALSE(decoded) << type << " cut to " << size << " of " << whole.size();
    }
  }
  auto damaged = encode(kPixels, 3, 2, "png", true);
  damaged[damaged.size() - 20] ^= 0x40;  // inside the pixel data: its checksum no longer fits
  EXPECT_FALSE(backend.decode(damaged));
}

}  // namespace
}  // namespace halvora::shell::gtk
