#include "web/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel::web {
namespace {

TEST(Utf8, ValidityAtTheBoundaries) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ascii", "abc", true},
      {"two bytes", "\xC2\x80", true},
      {"three bytes", "\xE2\x80\xA8", true},
      {"last code point", "\xF4\x8F\xBF\xBF", true},
      {"overlong two bytes", "\xC1\xBF", false},
      {"overlong three bytes", "\xE0\x9F\xBF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"truncated", "\xE2\x80", false},
      {"lone continuation", "\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
}

TEST(Utf8, LossyReplacesMaximalSubparts) {
  // The example of the Unicode standard's recommended practice: 61 F1 80 80 E1 80 C2 62 80 63
  // 80 BF 64 gives a, FFFD, FFFD, FFFD, b, FFFD, c, FFFD, FFFD, d.
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(utf8_lossy("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"),
            "a" + r + r + r + "b" + r + "c" + r + r + "d");
  EXPECT_EQ(utf8_lossy("h\xC3\xA9llo"), "h\xC3\xA9llo");
}

TEST(Utf8, DecodesCodePoints) {
  const auto cp = decode_utf8("\xE3\x80\x80rest");
  ASSERT_TRUE(cp.has_value());
  EXPECT_EQ(cp->value, U'\u3000');
  EXPECT_EQ(cp->length, 3u);
  EXPECT_FALSE(decode_utf8("").has_value());
  EXPECT_FALSE(decode_utf8("\xF0\x9F").has_value());
}

}  // namespace
}  // namespace vostrel::web
