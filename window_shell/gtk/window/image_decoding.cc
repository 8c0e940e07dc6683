/*
 * Turns the bytes of a PNG or JPEG into tightly packed RGBA pixels for the image commands. The
 * encoded bytes are judged first on their own (type, claimed size, completeness); only then does
 * the gdk-pixbuf loader run, and the size is checked again as the decoder itself reports it. The
 * converted pixels are copied out row by row and validated before they are returned.
 */
#include "window/image_decoding.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <string>

#include "toolkit/owned.h"

namespace halvora::shell::gtk {
namespace {

// Takes ownership of the error and frees it on return, after its text has been copied into the
// returned string.
std::string take_message(GError* taken, const char* fallback) {
  g_autoptr(GError) error = taken;
  return error != nullptr && error->message != nullptr ? error->message : fallback;
}

// The pixels of `encoded` as 8-bit RGBA, with an opaque alpha where the file has none. The
// decoder, and its own copy of the pixels, are gone by the time they are copied out.
Result<Owned<GdkPixbuf>> decode_rgba(const char* type, std::span<const std::uint8_t> encoded) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type(type, &error);
  if (loader == nullptr) {
    return fail(take_message(g_steal_pointer(&error), "no decoder for this image type"));
  }

  // Refuse oversized images before their pixels are allocated.
  bool too_large = false;
  g_signal_connect(loader, "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, gpointer data) {
                     if (width <= 0 || height <= 0 ||
                         !commands::image_size_allowed({static_cast<std::uint32_t>(width),
                                                        static_cast<std::uint32_t>(height)})) {
                       *static_cast<bool*>(data) = true;
                       // The handler has no way to stop the loader, so it shrinks the target to
                       // one pixel; the flag then makes the outcome an error, whatever was
                       // decoded.
                       gdk_pixbuf_loader_set_size(self, 1, 1);
                     }
                   }),
                   &too_large);

  const bool written = gdk_pixbuf_loader_write(loader, encoded.data(), encoded.size(), &error);
  // A loader must be closed before its last reference goes. After a failed write the error is
  // already set and GLib does not allow setting it twice, so close then gets null.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  if (too_large) return fail("the image is too large");
  if (!written || !closed) {
    return fail("the image could not be decoded: " +
                take_message(g_steal_pointer(&error), "damaged data"));
  }
  // Borrowed from the loader; the conversion below makes a separate copy that outlives it.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (pixbuf == nullptr) return fail("the image could not be decoded");
  Owned<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  if (!rgba) return fail("the image could not be converted");
  return rgba;
}

}  // namespace

Result<commands::ImageData> PixbufImageBackend::decode(std::span<const std::uint8_t> encoded) {
  const char* type = commands::sniff_image_type(encoded);
  if (type == nullptr) return fail("not a PNG or JPEG image");
  // The decoders allocate the whole image before anything can stop them: read the size
  // the file claims first.
  if (auto claimed = commands::claimed_image_size(encoded);
      claimed && !commands::image_size_allowed(*claimed)) {
    return fail("the image is too large");
  }
  if (!commands::encoded_image_complete(encoded)) {
    return fail("the image could not be decoded: the file is cut short or damaged");
  }
  HALVORA_TRY(rgba, decode_rgba(type, encoded));

  commands::ImageData image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  const std::size_t row = std::size_t{image.width} * 4;
  image.rgba.resize(row * image.height);
  // Pixbuf rows may be padded, so the source advances by stride and the target by row: an image 3
  // pixels wide has rows of 12 bytes.
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(image.rgba.data() + row * y, pixels + static_cast<std::size_t>(stride) * y, row);
  }
  HALVORA_TRY_DO(commands::validate_image(image));
  return image;
}

}  // namespace halvora::shell::gtk
