// The constant data that the build embeds: the start page's brotli stream, and the icon's pixels
// with the PNG file they were decoded from. All live in the program's read-only data; callers
// refer to them in place.
#pragma once

#include <cstdint>
#include <span>

namespace vostrel::context {

struct EmbeddedPixels {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width;
  std::uint32_t height;
  std::span<const std::uint8_t> png;  // icons/icon.png's own bytes, which decode to `rgba`
};

// The start page, "/index.html", as a brotli stream.
std::span<const std::uint8_t> embedded_start_page();

// The application icon, RGBA, and its PNG file.
EmbeddedPixels embedded_icon();

}  // namespace vostrel::context
