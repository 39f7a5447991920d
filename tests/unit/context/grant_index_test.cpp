// The hash index that the authority looks keys up in: it finds what the byte-ordered table holds
// under exactly the same bytes, and nothing else.
#include "context/grant_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl_test_support.h"

namespace vostrel::context {
namespace {

TEST(GrantIndex, FindsEveryKeyOfTheBuiltInTable) {
  const CommandAccessTable table = testing::built_in_table();
  const GrantIndex index(table.allow_table);
  for (const auto& [key, grants] : table.allow_table) {
    EXPECT_EQ(index.find(key), &grants) << key;
    EXPECT_EQ(index.find(key.substr(0, key.size() - 1)),
              table.allow_table.contains(key.substr(0, key.size() - 1))
                  ? &table.allow_table.at(key.substr(0, key.size() - 1))
                  : nullptr)
        << key;
    EXPECT_EQ(index.find(key + "x"), nullptr) << key;
  }
  EXPECT_EQ(index.find(""), nullptr);
  EXPECT_EQ(index.find("PICK_AD_IMAGE"), nullptr);
}

// Keys of every length up to three words (each way of hashing a key's end), with NUL and bytes
// past ASCII; each is found alone, and no key one byte away from it is.
TEST(GrantIndex, KeysOfEveryLengthAreTheirBytes) {
  ByteOrderMap<std::vector<CommandGrant>> table;
  std::vector<std::string> keys;
  for (std::size_t size = 0; size <= 24; ++size) {
    std::string key;
    for (std::size_t i = 0; i < size; ++i) key += static_cast<char>(i % 3 == 2 ? 0 : 0xA0 + i);
    keys.push_back(key);
    table[key].resize(size + 1);
  }
  const GrantIndex index(table);
  for (const std::string& key : keys) {
    EXPECT_EQ(index.find(key), &table.at(key)) << key.size();
    for (std::size_t at = 0; at < key.size(); ++at) {
      std::string other = key;
      other[at] = static_cast<char>(other[at] ^ 0x01);
      EXPECT_EQ(index.find(other), nullptr) << key.size() << " at " << at;
    }
  }
}

TEST(GrantIndex, AnEmptyTableFindsNothing) {
  const GrantIndex index(ByteOrderMap<std::vector<CommandGrant>>{});
  EXPECT_EQ(index.find(""), nullptr);
  EXPECT_EQ(index.find("pick_ad_image"), nullptr);
  EXPECT_EQ(GrantIndex().find("pick_ad_image"), nullptr);
}

}  // namespace
}  // namespace vostrel::context
