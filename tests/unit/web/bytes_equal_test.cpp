// The inline byte comparison of the gate's short texts: the same answers as comparing the
// string views, at every length on either side of its word reads and of its memcmp limit.
#include "base/bytes_equal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vostrel {
namespace {

// Bytes of every kind: NUL, ASCII and past ASCII.
std::string text_of(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += static_cast<char>(i % 3 == 2 ? 0 : 0x41 + 0x3D * i);
  }
  return text;
}

TEST(BytesEqual, EveryByteCountsAtEveryLength) {
  for (std::size_t size = 0; size <= 40; ++size) {
    SCOPED_TRACE(size);
    const std::string a = text_of(size), b = text_of(size);  // two buffers, the same bytes
    EXPECT_TRUE(bytes_equal(a, b));
    for (std::size_t at = 0; at < size; ++at) {
      for (const unsigned char flip : {0x01, 0x80}) {
        std::string other = a;
        other[at] = static_cast<char>(other[at] ^ flip);
        EXPECT_FALSE(bytes_equal(a, other)) << "at " << at;
        EXPECT_FALSE(bytes_equal(other, a)) << "at " << at;
      }
    }
    if (size > 0) {
      EXPECT_FALSE(bytes_equal(a, std::string_view(b).substr(1)));
      EXPECT_FALSE(bytes_equal(std::string_view(a).substr(0, size - 1), b));
    }
  }
}

TEST(BytesEqual, EndsWithAsStringViewDoes) {
  struct Case {
    std::string_view text, tail;
  };
  const Case cases[] = {
      {"", ""},
      {"a", ""},
      {"", "a"},
      {"abc", "abc"},
      {"abc", "bc"},
      {"abc", "ab"},
      {"ab", "abc"},
      {"www.vostrel.example", ".vostrel.example"},
      {"www.vostrel.example", ".vostrel.exampl"},
      {"vostrel.example", ".vostrel.example"},
      {"a.very.long.host.name.of.the.example", ".long.host.name.of.the.example"},
      {"a.very.long.host.name.of.the.example", ".long.host.name.of.the.exampLe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes_end_with(c.text, c.tail), c.text.ends_with(c.tail))
        << c.text << " / " << c.tail;
  }
}

}  // namespace
}  // namespace vostrel
