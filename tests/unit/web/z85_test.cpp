#include "web/z85.h"

#include <gtest/gtest.h>

#include <vector>

namespace vostrel::web {
namespace {

TEST(Z85, EncodesTheZeroMqVector) {
  const std::vector<std::uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  const auto text = z85_encode(bytes);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, "HelloWorld");
}

TEST(Z85, EdgesOfTheAlphabet) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {
      {"empty", {}, ""},
      {"zeros", {0, 0, 0, 0}, "00000"},
      {"all ones", {0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
      {"sixteen bytes give twenty characters", std::vector<std::uint8_t>(16, 0xFF),
       "%nSc0%nSc0%nSc0%nSc0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = z85_encode(c.bytes);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, c.text);
  }
}

TEST(Z85, RefusesLengthsThatAreNotAMultipleOfFour) {
  const std::vector<std::uint8_t> bytes(5, 1);
  const auto text = z85_encode(bytes);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "Z85 input length must be a multiple of 4");
}

}  // namespace
}  // namespace vostrel::web
