// The hash index that the authority looks keys up in: it finds what the byte-ordered tables hold
// under exactly the same bytes, and nothing else, the allow and the deny grants of a key at once.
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

// The built-in allow table beside a deny table holding every third of its keys and keys of its
// own (the built-in deny table is empty): each key finds its own list in each table.
TEST(GrantIndex, FindsTheAllowAndDenyGrantsOfEveryKey) {
  const CommandAccessTable table = testing::built_in_table();
  GrantIndex::Table deny;
  std::size_t at = 0;
  for (const auto& entry : table.allow_table) {
    if (at++ % 3 == 0) deny[entry.first].resize(1);
    if (at % 5 == 0) deny[entry.first + "!"].resize(2);
  }
  const GrantIndex index(table.allow_table, deny);
  const auto in = [](const GrantIndex::Table& t, const std::string& key) {
    const auto found = t.find(key);
    return found == t.end() ? nullptr : &found->second;
  };
  const GrantIndex::Table* const tables[] = {&table.allow_table, &deny};
  for (const GrantIndex::Table* keys : tables) {
    for (const auto& entry : *keys) {
      const IndexedGrants found = index.lookup(entry.first);
      EXPECT_EQ(found.allow, in(table.allow_table, entry.first)) << entry.first;
      EXPECT_EQ(found.deny, in(deny, entry.first)) << entry.first;
      EXPECT_EQ(index.find(entry.first), found.allow) << entry.first;
      const IndexedGrants longer = index.lookup(entry.first + "x");
      EXPECT_EQ(longer.allow, nullptr) << entry.first;
      EXPECT_EQ(longer.deny, nullptr) << entry.first;
    }
  }
}

// A key in the allow table only, in the deny table only, in both, or in neither.
TEST(GrantIndex, EachKeyFindsTheTablesThatHoldIt) {
  GrantIndex::Table allow, deny;
  allow["allowed"].resize(1);
  allow["both"].resize(2);
  deny["both"].resize(3);
  deny["denied"].resize(4);
  const GrantIndex index(allow, deny);
  struct Case {
    std::string key;
    const std::vector<CommandGrant>* allow;
    const std::vector<CommandGrant>* deny;
  };
  const Case cases[] = {
      {"allowed", &allow.at("allowed"), nullptr},
      {"both", &allow.at("both"), &deny.at("both")},
      {"denied", nullptr, &deny.at("denied")},
      {"neither", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const IndexedGrants found = index.lookup(c.key);
    EXPECT_EQ(found.allow, c.allow) << c.key;
    EXPECT_EQ(found.deny, c.deny) << c.key;
  }
  // An index of deny grants alone.
  const GrantIndex deny_only(GrantIndex::Table{}, deny);
  EXPECT_EQ(deny_only.lookup("denied").deny, &deny.at("denied"));
  EXPECT_EQ(deny_only.lookup("denied").allow, nullptr);
  EXPECT_EQ(deny_only.lookup("allowed").deny, nullptr);
}

TEST(GrantIndex, AnEmptyTableFindsNothing) {
  const GrantIndex index(ByteOrderMap<std::vector<CommandGrant>>{});
  EXPECT_EQ(index.find(""), nullptr);
  EXPECT_EQ(index.find("pick_ad_image"), nullptr);
  EXPECT_EQ(GrantIndex().find("pick_ad_image"), nullptr);
  EXPECT_EQ(GrantIndex().lookup("pick_ad_image").deny, nullptr);
}

}  // namespace
}  // namespace vostrel::context
