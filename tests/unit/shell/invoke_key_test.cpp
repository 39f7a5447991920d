#include "shell/invoke_key.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

namespace vostrel::shell {
namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(InvokeKey, TwentyZ85CharactersFreshEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 16; ++i) {
    const auto key = make_invoke_key();
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_EQ(key->size(), 20u);
    EXPECT_EQ(key->find_first_not_of(kZ85Alphabet), std::string::npos) << *key;
    keys.insert(*key);
  }
  // 128 random bits: a repeat among 16 keys would mean the source is not random.
  EXPECT_EQ(keys.size(), 16u);
}

TEST(InvokeKey, FillsLargeBuffersCompletely) {
  std::vector<std::uint8_t> buffer(1 << 16, 0);
  ASSERT_TRUE(fill_secure_random(buffer).ok());
  std::size_t zeros = 0;
  for (const auto b : buffer) zeros += b == 0;
  // Expected about 256 zero bytes; an unfilled tail would leave tens of thousands.
  EXPECT_LT(zeros, 1000u);
}

}  // namespace
}  // namespace vostrel::shell
