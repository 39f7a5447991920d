// Reading UTF-8 text one Unicode character at a time, for the pattern matchers. A byte that does
// not start a well-formed sequence reads as one unit of its own, a value above U+10FFFF that no
// real character can equal, so malformed text never matches a literal character.
#pragma once

#include <cstddef>
#include <string_view>

namespace vostrel::web::utf8 {

inline constexpr char32_t kMalformedBase = 0x110000;

struct Decoded {
  char32_t ch;
  std::size_t length;  // bytes taken, at least 1
};

// Reads the character that starts at `pos` (< text.size()).
inline Decoded decode(std::string_view text, std::size_t pos) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  char32_t ch = 0, min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, ch = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, ch = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, ch = b0 & 0x07, min = 0x10000;
  } else {
    return {kMalformedBase + b0, 1};
  }
  if (text.size() - pos < length) return {kMalformedBase + b0, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {kMalformedBase + b0, 1};
    ch = (ch << 6) | (b & 0x3F);
  }
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    return {kMalformedBase + b0, 1};
  }
  return {ch, length};
}

}  // namespace vostrel::web::utf8
