#include "window/image_decoding.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <string>

namespace halvora::shell::gtk {
namespace {

std::string take_message(GError* error, const char* fallback) {
  std::string message = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return message;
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
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
  if (loader == nullptr) return fail(take_message(error, "no decoder for this image type"));

  // Refuse oversized images before their pixels are allocated.
  bool too_large = false;
  g_signal_connect(loader, "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, gpointer data) {
                     if (width <= 0 || height <= 0 ||
                         !commands::image_size_allowed({static_cast<std::uint32_t>(width),
                                                        static_cast<std::uint32_t>(height)})) {
                       *static_cast<bool*>(data) = true;
                       gdk_pixbuf_loader_set_size(self, 1, 1);
                     }
                   }),
                   &too_large);

  const bool written = gdk_pixbuf_loader_write(loader, encoded.data(), encoded.size(), &error);
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  if (too_large) {
    if (error != nullptr) g_error_free(error);
    g_object_unref(loader);
    return fail("the image is too large");
  }
  if (!written || !closed) {
    g_object_unref(loader);
    return fail("the image could not be decoded: " + take_message(error, "damaged data"));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (pixbuf == nullptr) {
    g_object_unref(loader);
    return fail("the image could not be decoded");
  }
  // Every image leaves here as 8-bit RGBA, with an opaque alpha where the file has none.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  g_object_unref(loader);
  if (rgba == nullptr) return fail("the image could not be converted");

  commands::ImageData image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba));
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  const std::size_t row = std::size_t{image.width} * 4;
  image.rgba.resize(row * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(image.rgba.data() + row * y, pixels + static_cast<std::size_t>(stride) * y, row);
  }
  g_object_unref(rgba);
  HALVORA_TRY_DO(commands::validate_image(image));
  return image;
}

}  // namespace halvora::shell::gtk
