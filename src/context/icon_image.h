// An RGBA picture: the default window icon, or an icon handed to the window shell.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "base/result.h"

namespace vostrel::context {

// Pixels: 4 bytes each (red, green, blue, alpha), rows from the top down. The bytes either
// refer to constant data of the program (never copied, never freed) or are owned.
struct IconImage {
  std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The same picture as a PNG file, constant data of the program: the built-in icon has one, an
  // icon handed over at run time has none.
  std::span<const std::uint8_t> png = {};

  std::span<const std::uint8_t> pixels() const;
};

// Whether a window may be given the image: its byte count is a multiple of 4 and exactly
// width x height x 4. The failure names both counts.
Result<void> check_icon_image(const IconImage& image);

}  // namespace vostrel::context
