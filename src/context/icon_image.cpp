/*
 * Gives an icon's pixels from either form it holds, and checks their byte count against its size
 * before a window takes it.
 */
#include "context/icon_image.h"

#include <string>

namespace vostrel::context {

std::span<const std::uint8_t> IconImage::pixels() const {
  if (const auto* constant = std::get_if<std::span<const std::uint8_t>>(&rgba)) return *constant;
  return std::get<std::vector<std::uint8_t>>(rgba);
}

Result<void> check_icon_image(const IconImage& image) {
  const std::uint64_t actual = image.pixels().size();
  // In 64 bits, 65536 x 65536 x 4 fits; in 32 bits it would wrap.
  const std::uint64_t expected = std::uint64_t{image.width} * image.height * 4;
  // A ragged count gets its own message first: 10 bytes for a 1x1 icon reports this one.
  if (actual % 4 != 0) {
    return err("icon pixel data of " + std::to_string(actual) + " bytes is not a multiple of 4");
  }
  if (actual != expected) {
    return err("icon pixel data of " + std::to_string(actual) + " bytes does not match " +
               std::to_string(image.width) + "x" + std::to_string(image.height) +
               " pixels, which need " + std::to_string(expected) + " bytes");
  }
  return {};
}

}  // namespace vostrel::context
