// Giving back the icon's resident pages keeps its pixels, wherever the bytes live.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/gtk/icon_bytes.h"

namespace vostrel::shell::gtk {
namespace {

constexpr std::size_t kPixels = 64 * 64 * 4;

constexpr std::array<std::uint8_t, kPixels> constant_pixels() {
  std::array<std::uint8_t, kPixels> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}
constexpr std::array<std::uint8_t, kPixels> kConstant = constant_pixels();

std::vector<std::uint8_t> expected() { return {kConstant.begin(), kConstant.end()}; }

TEST(IconPages, ReleasedPixelsReadTheSame) {
  // The program's constant data, as the built-in icon is.
  IconPixels constant{64, 64, kConstant, {}};
  release_icon_pages(constant);
  EXPECT_EQ(std::vector<std::uint8_t>(kConstant.begin(), kConstant.end()), expected());

  // Pixels in written memory with no owner named: the release must not lose them.
  std::vector<std::uint8_t> heap(expected());
  IconPixels unowned{64, 64, heap, {}};
  release_icon_pages(unowned);
  EXPECT_EQ(heap, expected());

  // Owned pixels are left alone.
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(expected());
  IconPixels kept{64, 64, *owned, owned};
  release_icon_pages(kept);
  EXPECT_EQ(*owned, expected());
}

}  // namespace
}  // namespace vostrel::shell::gtk
