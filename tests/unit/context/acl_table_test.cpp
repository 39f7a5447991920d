// The built-in command access table: its keys, its grants and its scope tables.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "acl_test_support.h"
#include "context/acl_builtin.h"
#include "context/acl_literals.h"

namespace vostrel::context {
namespace {

using testing::remote_origin_texts;

std::vector<std::string> expected_keys() {
  std::ifstream in(VOSTREL_SOURCE_DIR "/tests/unit/context/acl_expected_keys.txt");
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) keys.push_back(line);
  }
  return keys;
}

class AccessTableTest : public ::testing::Test {
 protected:
  CommandAccessTable table_ = testing::built_in_table();
};

TEST_F(AccessTableTest, HoldsExactlyTheGrantedKeysInByteOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, grants] : table_.allow_table) keys.push_back(key);
  const std::vector<std::string> expected = expected_keys();
  ASSERT_EQ(expected.size(), 129u);
  EXPECT_EQ(keys, expected);
  // The first four application commands sort before every "plugin:" key, the other six after.
  EXPECT_EQ(keys[3], "pick_ad_image");
  EXPECT_EQ(keys[4].rfind("plugin:", 0), 0u);
  EXPECT_EQ(keys[122], "plugin:window|title");
  EXPECT_EQ(keys[123], "request_native_notification_permission");
  EXPECT_TRUE(table_.allow_table.contains(kShellVersionCommand));
  for (const std::string& key : keys) EXPECT_EQ(key.find("core:"), std::string::npos) << key;
}

TEST_F(AccessTableTest, UngrantedCommandsHaveNoKey) {
  for (const char* key :
       {"open_vostrel_home", "plugin:window|close", "plugin:window|set_title",
        "plugin:window|toggle_maximize", "plugin:webview|set_webview_zoom", "plugin:webview|print",
        "plugin:opener|open_path", "plugin:deep-link|register", "plugin:app|app_hide",
        "plugin:app|set_dock_visibility", "plugin:opener|default_urls"}) {
    EXPECT_FALSE(table_.allow_table.contains(key)) << key;
  }
}

TEST_F(AccessTableTest, EveryKeyHasTheCapabilityGrantsInOrder) {
  const std::vector<std::string> remotes = remote_origin_texts();
  std::size_t total = 0, local = 0, remote = 0;
  for (const auto& [key, grants] : table_.allow_table) {
    SCOPED_TRACE(key);
    const bool event = key.rfind("plugin:event|", 0) == 0;
    ASSERT_EQ(grants.size(), event ? 12u : 6u);
    for (std::size_t i = 0; i < grants.size(); ++i) {
      const CommandGrant& grant = grants[i];
      const std::size_t slot = i % 6;
      ++total;
      if (slot == 0) {
        EXPECT_TRUE(grant.origin.is_local());
        ++local;
      } else {
        ASSERT_FALSE(grant.origin.is_local());
        EXPECT_EQ(grant.origin.pattern()->pattern_text, remotes[slot - 1]);
        ++remote;
      }
      ASSERT_EQ(grant.window_patterns->size(), 1u);
      EXPECT_EQ(grant.window_patterns->front().pattern_text, "main");
      EXPECT_TRUE(grant.webview_patterns->empty());
      EXPECT_FALSE(grant.scope_number.has_value());
    }
  }
  EXPECT_EQ(total, 798u);
  EXPECT_EQ(local, 133u);
  EXPECT_EQ(remote, 665u);
}

TEST_F(AccessTableTest, EveryGrantCompiledItsOwnPatternsAndCopiesShareThem) {
  std::set<const void*> origins, labels;
  for (const auto& [key, grants] : table_.allow_table) {
    for (const CommandGrant& grant : grants) {
      if (!grant.origin.is_local()) origins.insert(grant.origin.pattern());
      labels.insert(grant.window_patterns.get());
    }
  }
  EXPECT_EQ(origins.size(), 665u);
  EXPECT_EQ(labels.size(), 798u);

  const CommandGrant& original = table_.allow_table.at("pick_ad_image")[1];
  const CommandGrant copy = original;
  EXPECT_EQ(copy.origin.pattern(), original.origin.pattern());
  EXPECT_EQ(copy.window_patterns.get(), original.window_patterns.get());
}

TEST_F(AccessTableTest, ScopeTablesAndApplicationFlag) {
  EXPECT_TRUE(table_.deny_table.empty());
  EXPECT_TRUE(table_.command_scope_table.empty());
  EXPECT_TRUE(table_.app_acl_present);
  ASSERT_EQ(table_.plugin_scope_table.size(), 1u);
  const ScopeEntries& opener = table_.plugin_scope_table.at("opener");
  EXPECT_TRUE(opener.deny.empty());
  std::vector<nlohmann::json> allow;
  for (const ScopeValue& value : opener.allow) allow.push_back(scope_value_to_json(value));
  EXPECT_EQ(allow, (std::vector<nlohmann::json>{{{"url", "mailto:*"}},
                                                {{"url", "tel:*"}},
                                                {{"url", "http://*"}},
                                                {{"url", "https://*"}}}));
}

TEST(AccessTableBuildTest, TextThatDoesNotParseStopsTheBuild) {
  constexpr std::array<std::string_view, 1> kMain{{"main"}};
  constexpr std::array<std::string_view, 1> kBadGlob{{"ma**in"}};
  struct Case {
    const char* name;
    GrantLiteral grant;
  };
  const Case cases[] = {
      {"origin", GrantLiteral{false, "https://exa mple.fr", kMain, {}, kNoScopeNumber}},
      {"label", GrantLiteral{true, "", kBadGlob, {}, kNoScopeNumber}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<GrantLiteral, 1> grants{c.grant};
    const std::array<std::uint16_t, 1> refs{0};
    const std::array<KeyLiteral, 1> keys{KeyLiteral{"pick_ad_image", 0, 1}};
    const auto table = build_command_access_table(AccessTableLiteral{grants, refs, keys, {}, {}});
    EXPECT_FALSE(table.ok());
  }
}

}  // namespace
}  // namespace vostrel::context
