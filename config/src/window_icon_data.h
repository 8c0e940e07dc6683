#pragma once
// The default window icon, decoded from icons/32x32.png when the program is built.
#include <cstddef>
#include <cstdint>

namespace halvora::config {
extern const int kWindowIconWidth;
extern const int kWindowIconHeight;
extern const std::size_t kWindowIconBytes;
extern const std::uint8_t kWindowIconRgba[];
}  // namespace halvora::config
