// The windows' icon list: copies of the default icon at each size, small enough together for
// the window manager's property, made from the picture's own pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/gtk/icon_bytes.h"

namespace vostrel::shell::gtk {
namespace {

// GDK's X11 code hands a window's icons over as one _NET_WM_ICON property of at most this many
// 32-bit words (each picture: its width, its height, a word per pixel), and silently drops
// every icon from the first one that passes it.
constexpr std::size_t kMaxIconWords = 262144;

// A 512x512 picture of one opaque colour, its corners transparent.
std::vector<std::uint8_t> picture() {
  std::vector<std::uint8_t> rgba(512u * 512 * 4);
  for (std::size_t y = 0; y < 512; ++y) {
    for (std::size_t x = 0; x < 512; ++x) {
      const bool corner = (x < 64 || x >= 448) && (y < 64 || y >= 448);
      std::uint8_t* pixel = &rgba[(y * 512 + x) * 4];
      if (corner) continue;  // four zero bytes
      pixel[0] = 0x2b;
      pixel[1] = 0x2f;
      pixel[2] = 0x8f;
      pixel[3] = 0xff;
    }
  }
  return rgba;
}

TEST(WindowIconList, EverySizeOnceLargestFirstWithinTheWindowManagersLimit) {
  const std::vector<std::uint8_t> rgba = picture();
  const auto list = window_icon_list(IconPixels{512, 512, rgba, {}});
  ASSERT_EQ(list.size(), std::size(kWindowIconSizes));
  std::size_t words = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(kWindowIconSizes[i]);
    GdkPixbuf* icon = list[i].get();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), kWindowIconSizes[i]);
    EXPECT_EQ(gdk_pixbuf_get_height(icon), kWindowIconSizes[i]);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    // The picture itself, scaled: its colour in the middle, its transparent corner.
    const int side = kWindowIconSizes[i];
    const int stride = gdk_pixbuf_get_rowstride(icon);
    const guchar* pixels = gdk_pixbuf_read_pixels(icon);
    const guchar* middle = pixels + (side / 2) * stride + (side / 2) * 4;
    EXPECT_EQ(std::vector<int>(middle, middle + 4), (std::vector<int>{0x2b, 0x2f, 0x8f, 0xff}));
    EXPECT_EQ(pixels[3], 0) << "the top left corner stays transparent";
    words += 2 + static_cast<std::size_t>(side) * side;
  }
  EXPECT_LE(words, kMaxIconWords);
  EXPECT_GT(2 + 512u * 512, kMaxIconWords) << "the full picture alone would be dropped";
}

TEST(WindowIconList, PixelsThatDoNotMakeUpThePictureGiveNone) {
  const std::vector<std::uint8_t> short_by_a_pixel(512u * 512 * 4 - 4);
  EXPECT_TRUE(window_icon_list(IconPixels{512, 512, short_by_a_pixel, {}}).empty());
  EXPECT_TRUE(window_icon_list(IconPixels{0, 0, {}, {}}).empty());
}

}  // namespace
}  // namespace vostrel::shell::gtk
