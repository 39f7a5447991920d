// The built-in command access table: its keys, its grants and its scope tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "acl_test_support.h"
#include "context/acl_builtin.h"
#include "context/acl_literals.h"
#include "web/origin_pattern_shape.h"

namespace vostrel::context {
namespace {

using testing::development_origin_texts;
using testing::kDevelopmentOrigins;
using testing::remote_origin_texts;

// Grant counts over every key (kCommandKeyCount of them), the four event keys holding their
// grants twice.
struct GrantCounts {
  // total counts every grant, local those of the local origin and remote the rest; the 129 keys
  // plus a repeated set for each of the four event keys make 133 grant sets, each opening with one
  // local grant, so local is 133 in both builds.
  std::size_t total, local, remote;
};
// With development origins each set holds five remote grants: 133 × 5 = 665 remote and 133 × 6 =
// 798 in all.
constexpr GrantCounts kWithDevelopmentOrigins{798, 133, 665};
// Without them each set holds three remote grants: 133 × 3 = 399 remote and 133 × 4 = 532 in all.
constexpr GrantCounts kWithoutDevelopmentOrigins{532, 133, 399};
// Chosen at compile time from the build setting, so the same tests check whichever configuration
// the tree was built with.
constexpr GrantCounts kExpectedCounts =
    kDevelopmentOrigins ? kWithDevelopmentOrigins : kWithoutDevelopmentOrigins;

// Reads the expected keys one per line from the source tree and skips blank lines; a missing file
// gives an empty vector, which the count assertion in the test then reports.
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
  // Each test gets a fresh table with the built-in scopes already added by the support helper.
  CommandAccessTable table_ = testing::built_in_table();
};

TEST_F(AccessTableTest, HoldsExactlyTheGrantedKeysInByteOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, grants] : table_.allow_table) keys.push_back(key);
  const std::vector<std::string> expected = expected_keys();
  // Checked first so that a missing or short key file fails with a count instead of a long list
  // difference.
  ASSERT_EQ(expected.size(), testing::kCommandKeyCount);
  // The table's iteration order is compared with the file's order, so both the set of keys and
  // their byte ordering are checked.
  EXPECT_EQ(keys, expected);
  // Byte order puts four application commands before every "plugin:" key and the other six
  // after them.
  const auto is_plugin = [](const std::string& key) { return key.starts_with("plugin:"); };
  const auto first_plugin = std::find_if(keys.begin(), keys.end(), is_plugin);
  // Searching on from the first plugin key finds the end of the run of plugin keys; the two exact
  // lists below show that no plugin key lies outside that run.
  const auto past_plugins = std::find_if_not(first_plugin, keys.end(), is_plugin);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), first_plugin),
            (std::vector<std::string>{"get_native_notification_permission",
                                      "open_desktop_permission_settings", "open_oauth_browser",
                                      "pick_ad_image"}));
  EXPECT_EQ(std::vector<std::string>(past_plugins, keys.end()),
            (std::vector<std::string>{"request_native_notification_permission",
                                      "show_native_notification", "updater_check",
                                      "updater_download", "updater_get_status",
                                      "updater_install_relaunch"}));
  // Guards the dereference below: with no plugin key both iterators are equal and std::prev would
  // step outside the run.
  ASSERT_NE(first_plugin, past_plugins);
  EXPECT_EQ(*std::prev(past_plugins), "plugin:window|title");
  EXPECT_TRUE(table_.allow_table.contains(kShellVersionCommand));
  // No key carries the core: text anywhere, not only as a prefix.
  for (const std::string& key : keys) EXPECT_EQ(key.find("core:"), std::string::npos) << key;
}

TEST_F(AccessTableTest, UngrantedCommandsHaveNoKey) {
  // Commands the table leaves out, application and plugin ones alike: looking any of them up must
  // find no key.
  for (const char* key :
       {"open_vostrel_home", "plugin:window|close", "plugin:window|set_title",
        "plugin:window|toggle_maximize", "plugin:webview|set_webview_zoom", "plugin:webview|print",
        "plugin:opener|open_path", "plugin:deep-link|register", "plugin:app|app_hide",
        "plugin:app|set_dock_visibility", "plugin:opener|default_urls"}) {
    EXPECT_FALSE(table_.allow_table.contains(key)) << key;
  }
}

// The local origin, then the remote origins in capability order: six grants per key with the
// development origins, four without.
TEST_F(AccessTableTest, EveryKeyHasTheCapabilityGrantsInOrder) {
  const std::vector<std::string> remotes = remote_origin_texts();
  const std::size_t per_key = 1 + remotes.size();
  ASSERT_EQ(per_key, kDevelopmentOrigins ? 6u : 4u);
  std::size_t total = 0, local = 0, remote = 0;
  for (const auto& [key, grants] : table_.allow_table) {
    SCOPED_TRACE(key);
    // A prefix test, since rfind starting at position 0 can only match at the start; event keys
    // hold the local-then-remote run twice.
    const bool event = key.rfind("plugin:event|", 0) == 0;
    ASSERT_EQ(grants.size(), event ? 2 * per_key : per_key);
    for (std::size_t i = 0; i < grants.size(); ++i) {
      const CommandGrant& grant = grants[i];
      // The slot restarts every per_key grants: with six grants per run, grant 7 of an event key
      // is slot 1 and is checked against remotes[0].
      const std::size_t slot = i % per_key;
      ++total;
      if (slot == 0) {
        EXPECT_TRUE(grant.origin().is_local());
        ++local;
      } else {
        ASSERT_FALSE(grant.origin().is_local());
        EXPECT_EQ(grant.origin().pattern()->pattern_text, remotes[slot - 1]);
        ++remote;
      }
      // Every grant is limited to the window label main, with no webview patterns and no scope
      // number.
      ASSERT_EQ(grant.window_patterns().size(), 1u);
      EXPECT_EQ(grant.window_patterns().front().pattern_text, "main");
      EXPECT_TRUE(grant.webview_patterns().empty());
      EXPECT_FALSE(grant.scope_number.has_value());
    }
  }
  EXPECT_EQ(total, kExpectedCounts.total);
  EXPECT_EQ(local, kExpectedCounts.local);
  EXPECT_EQ(remote, kExpectedCounts.remote);
}

// A local program on port 3000 reaches every command through the development origins, so only
// a build configured with them grants them: two grants per key set, or none at all.
TEST_F(AccessTableTest, DevelopmentOriginsOnlyInBuildsConfiguredWithThem) {
  const std::vector<std::string> development = development_origin_texts();
  std::size_t found = 0;
  for (const auto& [key, grants] : table_.allow_table) {
    for (const CommandGrant& grant : grants) {
      if (grant.origin().is_local()) continue;
      const std::string& text = grant.origin().pattern()->pattern_text;
      // Counts grants whose origin is exactly one of the two development texts: 133 key sets × 2 =
      // 266 when the build grants them.
      if (std::find(development.begin(), development.end(), text) != development.end()) ++found;
      if (!kDevelopmentOrigins) {
        // Without development origins no remote origin may mention port 3000 at all, not only the
        // two exact development texts.
        EXPECT_EQ(text.find(":3000"), std::string::npos) << key;
      }
    }
  }
  EXPECT_EQ(found, kDevelopmentOrigins ? 266u : 0u);
}

TEST_F(AccessTableTest, EveryGrantCompiledItsOwnPatternsAndCopiesShareThem) {
  std::set<const void*> origins, labels;
  for (const auto& [key, grants] : table_.allow_table) {
    for (const CommandGrant& grant : grants) {
      // Sets count distinct addresses: a size equal to the remote count means no two remote grants
      // share a compiled origin, even where their texts match.
      if (!grant.origin().is_local()) origins.insert(grant.origin().pattern());
      // Likewise each grant, local or remote, holds its own window pattern list.
      labels.insert(&grant.window_patterns());
    }
  }
  EXPECT_EQ(origins.size(), kExpectedCounts.remote);
  EXPECT_EQ(labels.size(), kExpectedCounts.total);

  // Index 1 is the first remote grant by the order checked above, so its origin has a compiled
  // pattern to compare.
  const CommandGrant& original = table_.allow_table.at("pick_ad_image")[1];
  const CommandGrant copy = original;
  // A copy shares the rules object instead of compiling again, so its origin pattern and window
  // list sit at the same addresses as the original's.
  EXPECT_EQ(copy.rules.get(), original.rules.get());
  EXPECT_EQ(copy.origin().pattern(), original.origin().pattern());
  EXPECT_EQ(&copy.window_patterns(), &original.window_patterns());
}

// Every remote grant of the built-in table is compiled by the one pass for the common shape, and
// that pass gives exactly what the general constructor-string path gives for the same text.
TEST_F(AccessTableTest, EveryBuiltInOriginTakesTheCommonShapeAndCompilesAsTheGeneralPath) {
  std::size_t compared = 0;
  for (const auto& [key, grants] : table_.allow_table) {
    for (const CommandGrant& grant : grants) {
      if (grant.origin().is_local()) continue;
      const web::OriginPattern& built = *grant.origin().pattern();
      SCOPED_TRACE(built.pattern_text);
      // Both paths run on the stored text: the common-shape pass answers an optional, empty when
      // the text is not of that shape, and the general path a result carrying an error text.
      const auto common = web::origin_pattern_detail::compile_common_shape(built.pattern_text);
      const auto general = web::origin_pattern_detail::compile_in_general(built.pattern_text);
      ASSERT_TRUE(common.has_value());
      ASSERT_TRUE(general.ok()) << general.error();
      // The common pass must agree with the general path, and so must the pattern held in the
      // table, down to its texts.
      EXPECT_TRUE(*common->compiled_pattern == *general->compiled_pattern);
      EXPECT_TRUE(*built.compiled_pattern == *general->compiled_pattern);
      EXPECT_EQ(built.compiled_pattern->texts(), general->compiled_pattern->texts());
      ++compared;
    }
  }
  // Every remote grant was compared, none skipped.
  EXPECT_EQ(compared, kExpectedCounts.remote);
}

TEST_F(AccessTableTest, ScopeTablesAndApplicationFlag) {
  // Only allow grants exist: the deny table and the per-command scopes are empty.
  EXPECT_TRUE(table_.deny_table.empty());
  EXPECT_TRUE(table_.command_scope_table.empty());
  EXPECT_TRUE(table_.app_acl_present);
  ASSERT_EQ(table_.plugin_scope_table.size(), 1u);
  const ScopeEntries& opener = table_.plugin_scope_table.at("opener");
  EXPECT_TRUE(opener.deny.empty());
  std::vector<nlohmann::json> allow;
  // Scope values are turned into JSON so they can be compared with literals in the order the
  // opener scope holds them.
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
  // One unparsable text in an otherwise minimal table: an origin with a space in its host, or the
  // window glob ma**in, under one key referring to the one grant.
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
    // Either failure stops the whole build instead of the grant being left out.
    EXPECT_FALSE(table.ok());
  }
}

}  // namespace
}  // namespace vostrel::context
