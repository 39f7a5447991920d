// Plug-in and command scopes, and the opener's open_url decision.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acl_test_support.h"
#include "context/acl_literals.h"
#include "context/opener_scope.h"

namespace vostrel::context {
namespace {

using namespace vostrel::context::testing;

// Builds the {"url": text} map that OpenerScopeEntry parses as a URL-kind entry.
ScopeValue url_entry(std::string url) { return scope_map({{"url", ScopeValue(std::move(url))}}); }

// The built-in opener scope allows four scheme patterns, in this order and with no deny entries.
// Each is a URL entry under the default program rule.
TEST(PluginScopeTest, OpenerScopeIsParsedOnceAndShared) {
  const CommandAuthority authority = built_in_authority();
  auto first = authority.plugin_scope<OpenerScopeEntry>("opener");
  ASSERT_TRUE(first.ok()) << first.error();
  const OpenerScope& scope = *first.value();
  EXPECT_TRUE(scope.deny.empty());
  std::vector<std::string> patterns;
  for (const OpenerScopeEntry& entry : scope.allow) {
    EXPECT_EQ(entry.kind, OpenerScopeEntry::Kind::kUrl);
    EXPECT_EQ(entry.app.rule, OpenerApp::Rule::kDefault);
    patterns.push_back(entry.pattern_text);
  }
  EXPECT_EQ(patterns, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  // A second request must return the same object, checked by pointer identity, so the scope is
  // parsed once and shared.
  auto second = authority.plugin_scope<OpenerScopeEntry>("opener");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value().get(), first.value().get());

  // Plug-ins without an opener scope get empty lists rather than an error.
  for (std::string_view plugin : {kAppPluginName, std::string_view("dialog")}) {
    auto none = authority.plugin_scope<OpenerScopeEntry>(plugin);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value()->allow.empty());
    EXPECT_TRUE(none.value()->deny.empty());
  }
}

// A bare string beside a valid map makes the whole scope fail to parse. The failure repeats on the
// second attempt, so no parsed value is kept for the plug-in.
TEST(PluginScopeTest, ValueThatDoesNotParseFillsNoSlot) {
  CommandAccessTable table;
  table.plugin_scope_table.emplace(
      "opener", ScopeEntries{{url_entry("https://*"), ScopeValue(std::string("bare"))}, {}});
  const CommandAuthority authority({}, std::move(table));
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_FALSE(authority.plugin_scope<OpenerScopeEntry>("opener").ok());
  }
}

// A kind of scope entry that records, while it is parsed, whether another thread could take the
// authority lock at that moment.
struct LockProbeEntry {
  // Set before the probe runs and cleared afterwards. The probe thread dereferences it, so it must
  // point at a live authority whenever parsing can happen.
  static inline const CommandAuthority* authority = nullptr;
  // Static counters persist for the whole test process, and the expected total of 2 relies on no
  // earlier parse of this type.
  static inline int parsed = 0;
  static inline int parsed_unlocked = 0;
  // The lock is tested from a second thread because a failed try_lock there proves that some other
  // thread holds the mutex. Trying it from the parsing thread itself would be undefined if that
  // thread already owns it. The join makes the counter final before parsing returns.
  static Result<LockProbeEntry> from_scope_value(const ScopeValue&) {
    ++parsed;
    std::thread other([] {
      std::mutex& lock = authority->lock();
      if (lock.try_lock()) {
        lock.unlock();
        ++parsed_unlocked;
      }
    });
    other.join();
    return LockProbeEntry{};
  }
};

// Scope parsing must happen while the authority lock is held, and each parsed value must be
// cached, so a second round parses nothing new.
TEST(ScopeCacheTest, FilledOnceUnderTheAuthorityLock) {
  constexpr std::array<std::string_view, 1> kMain{{"main"}};
  // The grant's scope number 4 is the key under which the command scope entries are stored below,
  // so the matching grant leads to them.
  const std::array<GrantLiteral, 1> grants{GrantLiteral{true, "", kMain, {}, 4}};
  const std::array<std::uint16_t, 1> refs{0};
  const std::array<KeyLiteral, 1> keys{KeyLiteral{"plugin:opener|open_url", 0, 1}};
  auto table = build_command_access_table(AccessTableLiteral{grants, refs, keys, {}, {}});
  ASSERT_TRUE(table.ok());
  table->command_scope_table.emplace(4, ScopeEntries{{url_entry("https://a/*")}, {}});
  table->plugin_scope_table.emplace("opener", ScopeEntries{{url_entry("https://*")}, {}});
  const CommandAuthority authority({}, std::move(table).value());
  LockProbeEntry::authority = &authority;
  const auto matching =
      authority.matching_grants("plugin:opener|open_url", "main", "main", CallerOrigin::local());
  ASSERT_EQ(matching.size(), 1u);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(authority.plugin_scope<LockProbeEntry>("opener").ok());
    ASSERT_TRUE(authority.command_scope<LockProbeEntry>(matching).ok());
  }
  // Two rounds with one value parsed each: plug-in and command results are both reused on the
  // second round.
  EXPECT_EQ(LockProbeEntry::parsed, 2);  // one plug-in value, one command value, each once
  EXPECT_EQ(LockProbeEntry::parsed_unlocked, 0);
  LockProbeEntry::authority = nullptr;
}

// A remote caller on the service origin matches one grant for open_url, and that grant carries no
// command scope entries.
TEST(CommandScopeTest, EmptyForEveryBuiltInCall) {
  const CommandAuthority authority = built_in_authority();
  const web::Url service = url(str(kServiceOrigin) + "/");
  const auto grants = authority.matching_grants("plugin:opener|open_url", "main", "main",
                                                CallerOrigin::remote(service));
  ASSERT_EQ(grants.size(), 1u);
  auto scope = authority.command_scope<OpenerScopeEntry>(grants);
  ASSERT_TRUE(scope.ok());
  EXPECT_TRUE(scope->allow.empty());
  EXPECT_TRUE(scope->deny.empty());
}

TEST(CommandScopeTest, CombinesTheScopeNumbersOfTheMatchingGrantsInOrder) {
  constexpr std::array<std::string_view, 1> kMain{{"main"}};
  const std::array<GrantLiteral, 2> grants{GrantLiteral{true, "", kMain, {}, 7},
                                           GrantLiteral{true, "", kMain, {}, 3}};
  const std::array<std::uint16_t, 2> refs{0, 1};
  const std::array<KeyLiteral, 1> keys{KeyLiteral{"plugin:opener|open_url", 0, 2}};
  auto table = build_command_access_table(AccessTableLiteral{grants, refs, keys, {}, {}});
  ASSERT_TRUE(table.ok());
  table->command_scope_table.emplace(7, ScopeEntries{{url_entry("https://a/*")}, {}});
  table->command_scope_table.emplace(
      3, ScopeEntries{{url_entry("https://b/*")}, {url_entry("https://b/secret")}});
  const CommandAuthority authority({}, std::move(table).value());
  const auto matching =
      authority.matching_grants("plugin:opener|open_url", "main", "main", CallerOrigin::local());
  ASSERT_EQ(matching.size(), 2u);
  auto scope = authority.command_scope<OpenerScopeEntry>(matching);
  ASSERT_TRUE(scope.ok()) << scope.error();
  ASSERT_EQ(scope->allow.size(), 2u);
  EXPECT_EQ(scope->allow[0].pattern_text, "https://a/*");
  EXPECT_EQ(scope->allow[1].pattern_text, "https://b/*");
  ASSERT_EQ(scope->deny.size(), 1u);

  // The command scope's entries come first; a deny entry refuses what an allow entry admits.
  const OpenerScope none;
  const OpenerScopeLists lists = combine_opener_scopes(*scope, none);
  EXPECT_TRUE(url_allowed(lists, "https://b/page", std::nullopt));
  EXPECT_FALSE(url_allowed(lists, "https://b/secret", std::nullopt));
  EXPECT_FALSE(url_allowed(lists, "https://c/", std::nullopt));
}

// open_url with the built-in scope, as the opener plug-in runs it.
class OpenUrlTest : public ::testing::Test {
 protected:
  // Builds the command scope from no grants, giving empty lists, so only the plug-in scope
  // decides. The opener callback records each URL it is given and returns opener_result_.
  Result<nlohmann::json> open(CommandArguments arguments) {
    auto plugin = authority_.plugin_scope<OpenerScopeEntry>("opener");
    EXPECT_TRUE(plugin.ok());
    auto command = authority_.command_scope<OpenerScopeEntry>(std::vector<CommandGrant>{});
    EXPECT_TRUE(command.ok());
    return open_url(*command, *plugin.value(), arguments,
                    [this](std::string_view url, const std::optional<std::string>& with) {
                      opened_.push_back(std::string(url));
                      (void)with;
                      return opener_result_;
                    });
  }
  // Each test gets its own authority, so cached scopes do not carry over between tests.
  CommandAuthority authority_ = built_in_authority();
  std::vector<std::string> opened_;
  // Left default-constructed, it makes the opener succeed, as the allowed cases expect.
  Result<void> opener_result_;
};

TEST_F(OpenUrlTest, DecidesByTheUrlTextAsSent) {
  struct Case {
    std::string name;
    nlohmann::json arguments;
    std::string refusal;  // empty: opened, answer null
  };
  const Case cases[] = {
      {"https, any host", {{"url", "https://example.org/a?b#c"}}, ""},
      {"http", {{"url", "http://example.org/"}}, ""},
      {"mailto", {{"url", "mailto:someone@example.org"}}, ""},
      {"tel", {{"url", "tel:+33100000000"}}, ""},
      {"with null", {{"url", "https://example.org/"}, {"with", nullptr}}, ""},
      {"scheme in capitals",
       {{"url", "HTTPS://example.org/"}},
       "Not allowed to open url HTTPS://example.org/"},
      {"file", {{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {"system settings",
       {{"url", "x-apple.systempreferences:com.apple.preference.notifications"}},
       "Not allowed to open url x-apple.systempreferences:com.apple.preference.notifications"},
      {"ftp", {{"url", "ftp://example.org/"}}, "Not allowed to open url ftp://example.org/"},
      {"leading space",
       {{"url", " https://example.org/"}},
       "Not allowed to open url  https://example.org/"},
      {"https without slashes",
       {{"url", "https:example.org"}},
       "Not allowed to open url https:example.org"},
      {"named program",
       {{"url", "https://example.org/"}, {"with", "firefox"}},
       "Not allowed to open url https://example.org/ with firefox"},
      {"no url", nlohmann::json::object(),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"url a number",
       {{"url", 5}},
       "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
      {"with a number",
       {{"url", "https://example.org/"}, {"with", true}},
       "invalid args `with` for command `open_url`: invalid type: boolean `true`, expected a "
       "string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened_.clear();
    const auto answer = open(c.arguments);
    if (c.refusal.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer.value(), nlohmann::json(nullptr));
      // An allowed call hands the opener exactly the URL text from the arguments, once.
      EXPECT_EQ(opened_, std::vector<std::string>{c.arguments["url"].get<std::string>()});
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), c.refusal);
      // A refused or malformed call must not reach the opener at all.
      EXPECT_TRUE(opened_.empty());
    }
  }
}

// The opener's error text becomes the command's answer unchanged.
TEST_F(OpenUrlTest, OpenerFailureIsTheAnswer) {
  opener_result_ = err("No such file or directory (os error 2)");
  const auto answer = open(nlohmann::json({{"url", "https://example.org/"}}));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "No such file or directory (os error 2)");
}

// Program rules for an entry: with no "app", only a call without a program matches. true admits
// any, false admits none, and a string admits only that exact, case-sensitive name.
TEST(OpenerEntryTest, ProgramRules) {
  struct Case {
    std::string name;
    ScopeValue app;
    std::optional<std::string> with;
    bool matches;
  };
  const Case cases[] = {
      {"default, no program", ScopeValue(), std::nullopt, true},
      {"default, a program", ScopeValue(), "firefox", false},
      {"true, no program", ScopeValue(true), std::nullopt, true},
      {"true, a program", ScopeValue(true), "firefox", true},
      {"false, no program", ScopeValue(false), std::nullopt, false},
      {"named, same", ScopeValue(std::string("firefox")), "firefox", true},
      {"named, other", ScopeValue(std::string("firefox")), "Firefox", false},
      {"named, none", ScopeValue(std::string("firefox")), std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto entry = OpenerScopeEntry::from_scope_value(
        scope_map({{"url", ScopeValue(std::string("https://*"))}, {"app", c.app}}));
    ASSERT_TRUE(entry.ok()) << entry.error();
    EXPECT_EQ(entry_matches_url(*entry, "https://example.org/", c.with), c.matches);
  }
}

// A "path" entry parses but does not match a URL. A bare string, a map with neither "url" nor
// "path", a URL pattern that does not parse, and a numeric "app" are all rejected.
TEST(OpenerEntryTest, PathEntriesNeverMatchUrlsAndOtherValuesFail) {
  auto path =
      OpenerScopeEntry::from_scope_value(scope_map({{"path", ScopeValue(std::string("*"))}}));
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path->kind, OpenerScopeEntry::Kind::kPath);
  EXPECT_FALSE(entry_matches_url(*path, "https://example.org/", std::nullopt));
  for (const ScopeValue& bad :
       {ScopeValue(std::string("https://*")), scope_map({{"other", ScopeValue(true)}}),
        scope_map({{"url", ScopeValue(std::string("[x"))}}),
        scope_map({{"url", ScopeValue(std::string("*"))}, {"app", ScopeValue(std::int64_t{1})}})}) {
    EXPECT_FALSE(OpenerScopeEntry::from_scope_value(bad).ok());
  }
}

TEST(OpenerLinkScriptTest, IsTheEmbeddedResource) {
  // The path is joined at compile time from the source-directory macro; if the file cannot be
  // read, the text is empty and the comparison fails.
  std::ifstream in(VOSTREL_SOURCE_DIR "/src/plugins/opener_link.js");
  std::stringstream text;
  text << in.rdbuf();
  // The embedded script must equal the file byte for byte and must call the open_url command by
  // its full name.
  EXPECT_EQ(opener_link_script(), text.str());
  EXPECT_NE(opener_link_script().find("plugin:opener|open_url"), std::string_view::npos);
}

}  // namespace
}  // namespace vostrel::context
