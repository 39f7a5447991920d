// The built-in permission manifests: which there are, in which order, and what each holds.
#include "context/permission_manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "context/acl_builtin.h"

namespace vostrel::context {
namespace {

using Strings = std::vector<std::string>;

// Each test gets a fresh fixture, so manifests_ is rebuilt by built_in_permission_manifests() for
// every test. The helpers look manifests up by name in it, and they return copies or references
// that last only as long as the fixture.
class ManifestTest : public ::testing::Test {
 protected:
  const PermissionManifest& manifest(const std::string& name) {
    return manifests_.at(name);  // a missing name fails the test with an exception
  }
  // Walks the permission map in its own iteration order. It also checks that each map key equals
  // the identifier stored in its permission, so any listing built here shows that keys and stored
  // identifiers agree.
  Strings identifiers(const std::string& name) {
    Strings result;
    for (const auto& [identifier, permission] : manifest(name).permissions) {
      EXPECT_EQ(identifier, permission.identifier);
      result.push_back(identifier);
    }
    return result;
  }
  // A manifest with no default group yields an empty list, the same as an empty group would. Tests
  // that must tell those two apart check default_group directly instead.
  Strings members(const std::string& name) {
    const auto& group = manifest(name).default_group;
    return group ? group->members : Strings{};
  }
  // Gives list.size() when the item is absent, because find then returns end. In a 12-entry list a
  // missing name gives 12, so a wrong name fails the comparison instead of throwing.
  static std::ptrdiff_t position(const Strings& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) - list.begin();
  }

  PermissionManifestMap manifests_ = built_in_permission_manifests();
};

// Walking the map gives byte order. "__app-acl__" leads because '_' sorts below the lowercase
// letters, and "core" precedes "core:app" because a prefix sorts first.
TEST_F(ManifestTest, MapHoldsSixteenManifestsInByteOrder) {
  Strings names;
  std::size_t permissions = 0;
  for (const auto& [name, manifest] : manifests_) {
    names.push_back(name);
    permissions += manifest.permissions.size();
  }
  EXPECT_EQ(names,
            (Strings{"__app-acl__", "core", "core:app", "core:event", "core:image", "core:menu",
                     "core:path", "core:resources", "core:tray", "core:webview", "core:window",
                     "deep-link", "dialog", "notification", "opener", "updater"}));
  // 395 is the 391 permissions of the fifteen manifests listed in CountsAndDefaultGroupEnds plus
  // the four of "__app-acl__".
  EXPECT_EQ(permissions, 395u);
}

// The expected listing, in map order: "manifest NAME"; then "default M1 M2 ..." when the
// manifest has a default group, its members in stored order; then "permission ID" for each
// permission, in the order a walk of the permission map gives.
struct ExpectedManifest {
  std::string name;
  // nullopt means the listing had no "default" line for this manifest. A "default" line with no
  // words gives a present but empty list.
  std::optional<Strings> members;
  Strings permissions;
};

// If the file cannot be opened, no line is read and the result is empty, which the size check in
// the caller then fails. Lines of an unknown kind are ignored, and a second "default" line
// replaces the first. A "permission" line keeps only its first word.
std::vector<ExpectedManifest> expected_manifests() {
  std::ifstream in(VOSTREL_SOURCE_DIR "/tests/unit/context/acl_expected_manifests.txt");
  std::vector<ExpectedManifest> result;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind, word;
    words >> kind;
    if (kind == "manifest") {
      result.emplace_back();
      words >> result.back().name;
      continue;
    }
    // Lines before the first "manifest" line are dropped, because result.back() on an empty vector
    // would be undefined.
    if (result.empty()) continue;
    if (kind == "default") {
      Strings members;
      while (words >> word) members.push_back(word);
      result.back().members = std::move(members);
    } else if (kind == "permission") {
      words >> word;
      result.back().permissions.push_back(word);
    }
  }
  return result;
}

// Walks the expected listing and the manifest map in lockstep. The ASSERT_NE stops the walk before
// end could be dereferenced, and the check after the loop catches manifests the listing leaves
// out.
TEST_F(ManifestTest, EveryManifestMatchesTheExpectedListing) {
  const std::vector<ExpectedManifest> expected = expected_manifests();
  ASSERT_EQ(expected.size(), 16u);
  std::size_t permissions = 0;
  auto it = manifests_.begin();
  for (const ExpectedManifest& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(it, manifests_.end());
    EXPECT_EQ(it->first, e.name);
    const PermissionManifest& m = it->second;
    // ASSERT rather than EXPECT: when the listing has members but the manifest has no group, the
    // next line would dereference an empty optional.
    ASSERT_EQ(m.default_group.has_value(), e.members.has_value());
    if (e.members) {
      EXPECT_EQ(m.default_group->members, *e.members);
    }
    Strings walk;
    for (const auto& [identifier, permission] : m.permissions) walk.push_back(identifier);
    EXPECT_EQ(walk, e.permissions);
    permissions += e.permissions.size();
    ++it;
  }
  EXPECT_EQ(it, manifests_.end());
  EXPECT_EQ(permissions, 395u);
}

// "__app-acl__" is not among the cases because it has no default group, and the ASSERT_TRUE below
// would stop on it.
TEST_F(ManifestTest, CountsAndDefaultGroupEnds) {
  struct Case {
    std::string name;
    std::size_t permissions;
    std::size_t members;
    std::string first_member;
    std::string last_member;
  };
  const Case cases[] = {
      {"core", 0, 9, "core:path:default", "core:tray:default"},
      {"core:app", 30, 8, "allow-version", "allow-supports-multiple-windows"},
      {"core:event", 8, 4, "allow-listen", "allow-emit-to"},
      {"core:image", 10, 5, "allow-new", "allow-size"},
      {"core:menu", 44, 22, "allow-new", "allow-set-icon"},
      {"core:path", 16, 8, "allow-resolve-directory", "allow-is-absolute"},
      {"core:resources", 2, 1, "allow-close", "allow-close"},
      {"core:tray", 24, 12, "allow-new", "allow-set-show-menu-on-left-click"},
      {"core:webview", 36, 4, "allow-get-all-webviews", "allow-internal-toggle-devtools"},
      {"core:window", 156, 28, "allow-get-all-windows", "allow-internal-toggle-maximize"},
      {"deep-link", 8, 1, "allow-get-current", "allow-get-current"},
      {"dialog", 10, 3, "allow-message", "allow-open"},
      {"notification", 32, 16, "allow-is-permission-granted", "allow-permission-state"},
      {"opener", 7, 3, "allow-open-url", "allow-default-urls"},
      {"updater", 8, 4, "allow-check", "allow-download-and-install"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PermissionManifest& m = manifest(c.name);
    EXPECT_EQ(m.permissions.size(), c.permissions);
    ASSERT_TRUE(m.default_group.has_value());
    EXPECT_EQ(m.default_group->identifier, "default");
    EXPECT_EQ(m.default_group->description, "");
    // ASSERT keeps front() and back() from running on a list of the wrong size, which could be
    // empty.
    ASSERT_EQ(m.default_group->members.size(), c.members);
    EXPECT_EQ(m.default_group->members.front(), c.first_member);
    EXPECT_EQ(m.default_group->members.back(), c.last_member);
    EXPECT_FALSE(m.global_scope_schema.has_value());
    EXPECT_TRUE(m.groups.empty());
  }
}

// Manifests whose permissions all follow the naming rule: the walk gives every allow permission,
// then every deny permission, each allowing or denying exactly its one command.
TEST_F(ManifestTest, NamingRuleGivesAllowRunThenDenyRun) {
  // The manifests left out are "core", "dialog", "opener" and "__app-acl__". Their identifiers do
  // not follow the rule, and some of them are checked in other tests.
  const Strings names = {"core:app",    "core:event",     "core:image",   "core:menu",
                         "core:path",   "core:resources", "core:tray",    "core:webview",
                         "core:window", "deep-link",      "notification", "updater"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto& permissions = manifest(name).permissions;
    // The map sorts "allow-" below "deny-", so the first half of the walk should be allows. For
    // core:app's 30 permissions, indices 0 to 14 are allows and 15 to 29 are denies.
    const std::size_t half = permissions.size() / 2;
    std::size_t index = 0;
    Strings allowed, denied;
    for (const auto& [identifier, permission] : permissions) {
      const bool allow = index++ < half;
      // rfind with position 0 is a starts-with test. The ASSERT stops this manifest at its first
      // entry on the wrong side of the split.
      ASSERT_EQ(identifier.rfind(allow ? "allow-" : "deny-", 0), 0u) << identifier;
      const auto& named = allow ? permission.commands.allow : permission.commands.deny;
      const auto& empty = allow ? permission.commands.deny : permission.commands.allow;
      ASSERT_EQ(named.size(), 1u) << identifier;
      EXPECT_TRUE(empty.empty()) << identifier;
      // The command's underscores become hyphens to rebuild the identifier, so "set_icon" must
      // appear as "allow-set-icon" and "deny-set-icon".
      std::string kebab = named.front();
      std::replace(kebab.begin(), kebab.end(), '_', '-');
      EXPECT_EQ(identifier, (allow ? "allow-" : "deny-") + kebab);
      (allow ? allowed : denied).push_back(named.front());
      EXPECT_FALSE(permission.description.has_value());
      EXPECT_FALSE(permission.scope.allow.has_value());
      EXPECT_FALSE(permission.scope.deny.has_value());
      EXPECT_FALSE(permission.platforms.has_value());
      EXPECT_FALSE(permission.version.has_value());
    }
    // Equal lists mean every command has one allow and one deny permission in matching positions.
    // Sortedness checks that the command names also run in byte order.
    EXPECT_EQ(allowed, denied);
    EXPECT_TRUE(std::is_sorted(allowed.begin(), allowed.end()));
  }
}

TEST_F(ManifestTest, DefaultGroupMembersAreAllowPermissionsOfTheirManifest) {
  for (const auto& [name, m] : manifests_) {
    // "core" is skipped here because its members name other manifests' groups rather than its own
    // permissions; the loop below checks those.
    if (name == "core" || !m.default_group) continue;
    SCOPED_TRACE(name);
    for (const std::string& member : m.default_group->members) {
      EXPECT_EQ(member.rfind("allow-", 0), 0u) << member;
      EXPECT_TRUE(m.permissions.contains(member)) << member;
    }
  }
  for (const std::string& member : members("core")) {
    // With "core" as the fallback manifest, "core:path:default" splits into manifest "core:path"
    // and identifier "default". manifest() then throws if that manifest does not exist.
    const PermissionReference ref = split_permission_reference(member, "core");
    EXPECT_EQ(ref.identifier, "default");
    EXPECT_TRUE(manifest(ref.manifest).default_group.has_value()) << member;
  }
}

// The cases are listed in the map's byte order, so the loop can compare them to an iterator walk
// step by step. The last loop checks that no permission here allows "open_vostrel_home".
TEST_F(ManifestTest, ApplicationManifestCoversFamiliesWithoutDefaultGroup) {
  const PermissionManifest& app = manifest("__app-acl__");
  EXPECT_FALSE(app.default_group.has_value());
  struct Case {
    std::string identifier;
    Strings allow;
  };
  const Case cases[] = {
      {"allow-app-updater",
       {"updater_get_status", "updater_check", "updater_download", "updater_install_relaunch"}},
      {"allow-open-oauth-browser", {"open_oauth_browser"}},
      {"allow-pick-ad-image", {"pick_ad_image"}},
      {"allow-show-native-notification",
       {"show_native_notification", "get_native_notification_permission",
        "request_native_notification_permission", "open_desktop_permission_settings"}},
  };
  // Matching the sizes first keeps the iterator from running past end inside the loop.
  ASSERT_EQ(app.permissions.size(), std::size(cases));
  auto it = app.permissions.begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    EXPECT_EQ(it->first, c.identifier);
    EXPECT_EQ(it->second.commands.allow, c.allow);
    EXPECT_TRUE(it->second.commands.deny.empty());
    EXPECT_FALSE(it->second.scope.allow.has_value());
    ++it;
  }
  for (const auto& [identifier, permission] : app.permissions) {
    for (const std::string& command : permission.commands.allow) {
      EXPECT_NE(command, "open_vostrel_home");
    }
  }
}

// The members keep their stored order, not byte order: "core:path:default" comes first although
// "core:app:default" would sort lower.
TEST_F(ManifestTest, CoreHasOnlyItsDefaultGroupOfNineGroups) {
  EXPECT_TRUE(manifest("core").permissions.empty());
  EXPECT_EQ(members("core"),
            (Strings{"core:path:default", "core:event:default", "core:window:default",
                     "core:webview:default", "core:app:default", "core:image:default",
                     "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST_F(ManifestTest, DefaultGroupsKeepStoredOrder) {
  EXPECT_EQ(members("core:app"),
            (Strings{"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
                     "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                     "allow-supports-multiple-windows"}));
  const Strings path = members("core:path");
  EXPECT_EQ(path[0], "allow-resolve-directory");
  EXPECT_EQ(path[1], "allow-resolve");
  const Strings window = members("core:window");
  EXPECT_EQ(window[1], "allow-scale-factor");
  EXPECT_EQ(members("core:webview"),
            (Strings{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                     "allow-internal-toggle-devtools"}));
  EXPECT_EQ(members("notification")[1], "allow-request-permission");
  EXPECT_EQ(members("dialog"), (Strings{"allow-message", "allow-save", "allow-open"}));
  EXPECT_EQ(members("updater"), (Strings{"allow-check", "allow-download", "allow-install",
                                         "allow-download-and-install"}));
  const Strings tray = members("core:tray");
  // These positions come from the stored order. A missing name would give the list size instead of
  // these indices.
  EXPECT_EQ(position(tray, "allow-set-icon"), 3);
  EXPECT_EQ(position(tray, "allow-set-icon-as-template"), 9);
  EXPECT_EQ(position(tray, "allow-set-icon-with-as-template"), 10);
}

// A key that is a prefix of another sorts first; the hyphen sorts below the letters.
TEST_F(ManifestTest, PrefixNamesSortFirst) {
  struct Case {
    std::string manifest, first, second;
  };
  const Case cases[] = {
      {"core:menu", "allow-remove", "allow-remove-at"},
      {"core:menu", "allow-set-as-window-menu", "allow-set-as-windows-menu-for-nsapp"},
      {"core:tray", "allow-set-icon", "allow-set-icon-as-template"},
      {"core:tray", "allow-set-icon-as-template", "allow-set-icon-with-as-template"},
      {"core:webview", "allow-create-webview", "allow-create-webview-window"},
      {"core:window", "allow-set-focus", "allow-set-focusable"},
      {"core:window", "allow-set-size", "allow-set-size-constraints"},
      {"updater", "allow-download", "allow-download-and-install"},
      {"updater", "allow-download-and-install", "allow-install"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest + " " + c.first);
    const Strings ids = identifiers(c.manifest);
    // The second key must directly follow the first. If both are missing, each position is the
    // list size and size + 1 differs from size, so the check still fails.
    EXPECT_EQ(position(ids, c.first) + 1, position(ids, c.second));
  }
  // core:menu holds 44 permissions, 22 allows and 22 denies. So index 21 is the last allow and
  // index 22 is the first deny.
  const Strings menu = identifiers("core:menu");
  EXPECT_EQ(menu.front(), "allow-append");
  EXPECT_EQ(menu[21], "allow-text");
  EXPECT_EQ(menu[22], "deny-append");
  EXPECT_EQ(menu.back(), "deny-text");
}

TEST_F(ManifestTest, PluginExceptionsToTheNamingRule) {
  EXPECT_EQ(identifiers("dialog"),
            (Strings{"allow-ask", "allow-confirm", "allow-message", "allow-open", "allow-save",
                     "deny-ask", "deny-confirm", "deny-message", "deny-open", "deny-save"}));
  const auto& dialog = manifest("dialog").permissions;
  // "ask", "confirm" and "message" all allow or deny the same single command, "message", so their
  // identifiers do not match their commands.
  for (const char* id : {"allow-ask", "allow-confirm", "allow-message"}) {
    EXPECT_EQ(dialog.at(id).commands.allow, Strings{"message"}) << id;
  }
  for (const char* id : {"deny-ask", "deny-confirm", "deny-message"}) {
    EXPECT_EQ(dialog.at(id).commands.deny, Strings{"message"}) << id;
  }

  EXPECT_EQ(identifiers("opener"),
            (Strings{"allow-default-urls", "allow-open-path", "allow-open-url",
                     "allow-reveal-item-in-dir", "deny-open-path", "deny-open-url",
                     "deny-reveal-item-in-dir"}));
  // This permission names no commands and works only through its allow scope. Its deny scope must
  // be absent as well.
  const CommandPermission& urls = manifest("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.commands.allow.empty());
  EXPECT_TRUE(urls.commands.deny.empty());
  EXPECT_FALSE(urls.scope.deny.has_value());  // absent, not empty
  ASSERT_TRUE(urls.scope.allow.has_value());
  Strings texts;
  // Every scope entry must be a map holding only "url". std::get throws if that value is not a
  // string, which fails the test.
  for (const ScopeValue& value : *urls.scope.allow) {
    const auto* map = std::get_if<ScopeMap>(&value.value);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->size(), 1u);
    texts.push_back(std::get<std::string>(map->at("url").value));
  }
  EXPECT_EQ(texts, (Strings{"mailto:*", "tel:*", "http://*", "https://*"}));
  // A one-key scope map converts to a JSON object holding that single key.
  EXPECT_EQ(scope_value_to_json(urls.scope.allow->front()), nlohmann::json({{"url", "mailto:*"}}));
}

TEST_F(ManifestTest, DenyPermissionDeniesItsCommandOnly) {
  const CommandPermission& deny = manifest("core:app").permissions.at("deny-version");
  EXPECT_EQ(deny.commands.deny, Strings{"version"});
  EXPECT_TRUE(deny.commands.allow.empty());
  const auto& resources = manifest("core:resources").permissions;
  EXPECT_EQ(identifiers("core:resources"), (Strings{"allow-close", "deny-close"}));
  EXPECT_EQ(resources.at("allow-close").commands.allow, Strings{"close"});
}

// A reference with no colon keeps the whole text as its identifier and takes the fallback
// manifest, here "core:app". "core:default" splits at its only colon.
TEST(PermissionReferenceTest, SplitsAtLastColon) {
  struct Case {
    std::string reference, manifest, identifier;
  };
  const Case cases[] = {
      {"core:resources:default", "core:resources", "default"},
      {"core:default", "core", "default"},
      {"allow-version", "core:app", "allow-version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const PermissionReference ref = split_permission_reference(c.reference, "core:app");
    EXPECT_EQ(ref.manifest, c.manifest);
    EXPECT_EQ(ref.identifier, c.identifier);
  }
}

// The map receives "b" before "a", and the JSON still compares equal to the parsed object. The
// integer -5 stays an integer, 1.5 a float, and a default ScopeValue becomes null.
TEST(ScopeValueTest, JsonFormKeepsShape) {
  ScopeMap map;
  map.emplace("b", ScopeValue(std::int64_t{-5}));
  map.emplace("a", ScopeValue(ScopeList{ScopeValue(), ScopeValue(true), ScopeValue(1.5),
                                        ScopeValue(std::string("x"))}));
  EXPECT_EQ(scope_value_to_json(ScopeValue(std::move(map))),
            nlohmann::json::parse(R"({"a":[null,true,1.5,"x"],"b":-5})"));
}

}  // namespace
}  // namespace vostrel::context
