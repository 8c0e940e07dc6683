#pragma once
// Image decoding for the image commands through the toolkit's decoders (gdk-pixbuf),
// PNG and JPEG only.

#include "commands/image_model.h"

namespace halvora::shell::gtk {

class PixbufImageBackend final : public commands::ImageBackend {
 public:
  Result<commands::ImageData> decode(std::span<const std::uint8_t> encoded) override;
};

}  // namespace halvora::shell::gtk
