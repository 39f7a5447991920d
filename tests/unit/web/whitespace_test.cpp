#include "web/whitespace.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel::web {
namespace {

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

constexpr char32_t kWhiteSpace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                    0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                    0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                    0x2029, 0x202F, 0x205F, 0x3000};

TEST(WhiteSpace, EachCodePointIsTrimmedAtBothEnds) {
  for (const char32_t c : kWhiteSpace) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
    EXPECT_TRUE(is_white_space(c));
    const std::string s = utf8(c);
    EXPECT_EQ(trim_white_space(s + "a" + s + "b" + s + s), "a" + s + "b");
    EXPECT_EQ(trim_white_space(s), "");
  }
}

TEST(WhiteSpace, NeighboursWithoutThePropertyStay) {
  // Zero-width space, joiners, word joiner, BOM, the characters next to the ranges, NUL.
  for (const char32_t c :
       {0x00u,   0x08u,   0x0Eu,   0x1Fu,   0x21u,   0x84u,   0x86u,   0x9Fu,   0xA1u,
        0x167Fu, 0x1681u, 0x180Eu, 0x1FFFu, 0x200Bu, 0x200Cu, 0x200Du, 0x2027u, 0x202Au,
        0x202Eu, 0x2030u, 0x205Eu, 0x2060u, 0x2FFFu, 0x3001u, 0xFEFFu}) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
    EXPECT_FALSE(is_white_space(c));
    const std::string s = utf8(c);
    EXPECT_EQ(trim_white_space(" " + s + " "), s);
  }
}

TEST(WhiteSpace, TrimmingCases) {
  struct Case {
    const char* name;
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"empty", "", ""},
      {"inside untouched", "  a  b\t", "a  b"},
      {"spaces and tabs only", " \t \t", ""},
      {"line breaks only", "\n\r\n", ""},
      {"no-break and ideographic", "\xC2\xA0\xE3\x80\x80Salut\xE3\x80\x80\xC2\xA0", "Salut"},
      {"four-byte text kept", " \xF0\x9F\x94\x94 ", "\xF0\x9F\x94\x94"},
      {"invalid byte stops the trimming", " \xFF ", "\xFF"},
      {"truncated sequence at the end stays", " a\xE3\x80", "a\xE3\x80"},
      {"continuation byte after a space stays", "a \x80", "a \x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace vostrel::web
