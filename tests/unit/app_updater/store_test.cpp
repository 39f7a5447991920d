// The update store, its status record and the gate, without a network: the record's JSON form
// byte for byte, the two shared store operations, the poisoned lock, and what the gate makes of
// configurations.
#include "app_updater/store.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_updater/configured.h"
#include "app_updater/status.h"
#include "shell/app_test_support.h"
#include "web/whitespace.h"

namespace vostrel::app_updater {
namespace {

// Each case pairs a payload with its exact text, and the texts show the field order: enabled,
// phase, current version, new version, notes, progress percent, error. An empty optional is
// written as null, a whole progress value keeps one fractional digit, other fractions take their
// shortest round-trip form, and a non-finite progress value is written as null because JSON has no
// literal for it.
TEST(UpdateStatus, JsonFormByteForByte) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    UpdateStatusPayload status;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"as the store starts",
       {false, UpdatePhase::kIdle, "0.2.2", {}, {}, {}, {}},
       R"({"enabled":false,"phase":"idle","currentVersion":"0.2.2","newVersion":null,)"
       R"("notes":null,"progressPercent":null,"error":null})"},
      {"available with notes",
       {true, UpdatePhase::kAvailable, "0.2.2", "0.3.0", "Corrections", {}, {}},
       R"({"enabled":true,"phase":"available","currentVersion":"0.2.2","newVersion":"0.3.0",)"
       R"("notes":"Corrections","progressPercent":null,"error":null})"},
      {"a download starts: 0 keeps its fractional digit",
       {true, UpdatePhase::kDownloading, "0.2.2", "0.3.0", {}, 0.0, {}},
       R"({"enabled":true,"phase":"downloading","currentVersion":"0.2.2","newVersion":"0.3.0",)"
       R"("notes":null,"progressPercent":0.0,"error":null})"},
      {"ready: 100.0",
       {true, UpdatePhase::kReady, "0.2.2", "0.3.0", {}, 100.0, {}},
       R"({"enabled":true,"phase":"ready","currentVersion":"0.2.2","newVersion":"0.3.0",)"
       R"("notes":null,"progressPercent":100.0,"error":null})"},
      {"a fraction in its shortest form",
       {true, UpdatePhase::kDownloading, "0.2.2", "0.3.0", {}, 100.0 / 3.0, {}},
       R"({"enabled":true,"phase":"downloading","currentVersion":"0.2.2","newVersion":"0.3.0",)"
       R"("notes":null,"progressPercent":33.333333333333336,"error":null})"},
      {"not a number is null",
       {true, UpdatePhase::kDownloading, "0.2.2", {}, {}, nan, {}},
       R"({"enabled":true,"phase":"downloading","currentVersion":"0.2.2","newVersion":null,)"
       R"("notes":null,"progressPercent":null,"error":null})"},
      {"an infinity is null",
       {true, UpdatePhase::kDownloading, "0.2.2", {}, {}, -inf, {}},
       R"({"enabled":true,"phase":"downloading","currentVersion":"0.2.2","newVersion":null,)"
       R"("notes":null,"progressPercent":null,"error":null})"},
      {"checking",
       {true, UpdatePhase::kChecking, "0.2.2", {}, {}, {}, {}},
       R"({"enabled":true,"phase":"checking","currentVersion":"0.2.2","newVersion":null,)"
       R"("notes":null,"progressPercent":null,"error":null})"},
      {"an error text with escapes",
       {true, UpdatePhase::kError, "0.2.2", {}, "a \"b\"\n\u00e9", {}, "x\\y\t\x01"},
       R"({"enabled":true,"phase":"error","currentVersion":"0.2.2","newVersion":null,)"
       "\"notes\":\"a \\\"b\\\"\\n\u00e9\",\"progressPercent\":null,"
       R"("error":"x\\y\t\u0001"})"},
  };
  // The text comparison catches key order and number spelling, which the parsed comparison would
  // not see.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(status_json_text(c.status), c.json);
    // The value form carries the same record.
    EXPECT_EQ(status_json(c.status), nlohmann::json::parse(c.json));
  }
}

// A new store is idle at version 0.2.2, and `enabled` in a snapshot comes only from the argument
// to snapshot(), not from the store.
TEST(UpdaterStore, StartsIdleAndSnapshotsCopyTheReportedFields) {
  UpdaterStore store;
  EXPECT_EQ(store.snapshot(false),
            (UpdateStatusPayload{false, UpdatePhase::kIdle, "0.2.2", {}, {}, {}, {}}));
  // Downloaded bytes are set here so that the end of the test can show a snapshot leaves them in
  // place; the payload has no field for them.
  store.with_lock([](UpdaterInner& inner) {
    inner.phase = UpdatePhase::kReady;
    inner.new_version = "0.3.0";
    inner.notes = "n";
    inner.progress_percent = 100.0;
    inner.downloaded_bytes = std::vector<std::uint8_t>{1, 2, 3};
  });
  EXPECT_EQ(store.snapshot(true),
            (UpdateStatusPayload{true, UpdatePhase::kReady, "0.2.2", "0.3.0", "n", 100.0, {}}));
  // The same store with false gives false, which again shows that the flag follows the argument.
  EXPECT_EQ(store.snapshot(false).enabled, false);
  // A snapshot changes nothing.
  EXPECT_TRUE(store.with_lock(
      [](const UpdaterInner& inner) { return inner.downloaded_bytes.has_value(); }));
}

// set_error() turns the phase to error and replaces any earlier text. It also clears the
// downloaded bytes but leaves the pending release, the version, the notes and the progress as they
// were.
TEST(UpdaterStore, SetErrorDropsTheBytesAndKeepsTheRelease) {
  UpdaterStore store;
  app_updater::UpdateRecord record;
  record.version = "0.3.0";
  store.with_lock([&](UpdaterInner& inner) {
    inner.phase = UpdatePhase::kReady;
    inner.new_version = "0.3.0";
    inner.notes = "n";
    inner.progress_percent = 100.0;
    inner.error = "earlier";
    inner.pending_update = record;
    inner.downloaded_bytes = std::vector<std::uint8_t>{1};
  });
  store.set_error("later");
  store.with_lock([](const UpdaterInner& inner) {
    EXPECT_EQ(inner.phase, UpdatePhase::kError);
    EXPECT_EQ(inner.error, "later");
    EXPECT_FALSE(inner.downloaded_bytes);
    ASSERT_TRUE(inner.pending_update);
    EXPECT_EQ(inner.pending_update->version, "0.3.0");
    EXPECT_EQ(inner.new_version, "0.3.0");
    EXPECT_EQ(inner.notes, "n");
    EXPECT_EQ(inner.progress_percent, 100.0);
    EXPECT_EQ(inner.current_version, "0.2.2");
  });
}

TEST(UpdaterStoreDeathTest, EveryAccessAfterAFailedOneStopsWithUpdaterLock) {
  // The threadsafe style runs each death statement in a freshly started copy of the test program,
  // so the expected abort there leaves this process's state alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each call builds its own store and poisons it by throwing from inside with_lock after a write.
  // The three EXPECT_DEATH lines below then each exercise one operation on a separate poisoned
  // store.
  auto poisoned = [] {
    auto store = std::make_unique<UpdaterStore>();
    try {
      store->with_lock([](UpdaterInner& inner) {
        inner.phase = UpdatePhase::kChecking;
        throw std::runtime_error("an operation ended abnormally under the lock");
      });
    } catch (const std::runtime_error&) {
    }
    return store;
  };
  // snapshot(), set_error() and with_lock() each stop the process with a message naming the
  // updater lock once an earlier locked section has thrown.
  EXPECT_DEATH(poisoned()->snapshot(true), "updater lock");
  EXPECT_DEATH(poisoned()->set_error("x"), "updater lock");
  EXPECT_DEATH(poisoned()->with_lock([](UpdaterInner&) {}), "updater lock");
  // An exception thrown outside the locked section poisons nothing.
  UpdaterStore store;
  // Here the throw comes after with_lock has returned, so the store stays usable and still idle.
  try {
    store.with_lock([](UpdaterInner&) {});
    throw std::runtime_error("after the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(store.snapshot(false).phase, UpdatePhase::kIdle);
}

// One updater entry and whether the gate should enable updates for it.
struct GateCase {
  const char* name;
  nlohmann::json entry;  // the `updater` entry; null removes it
  bool enabled;
};

// Updates are enabled only when `pubkey` is a string that is not blank after trimming and
// `endpoints` is a non-empty array; the items in the array are never looked at. That gives exactly
// four enabled cases, a count the last test relies on. The blank-only key includes a no-break
// space, an ideographic space and a line separator, so the trim must cover Unicode white space,
// not only ASCII.
std::vector<GateCase> gate_cases() {
  const nlohmann::json one_endpoint = nlohmann::json::array({"https://u.example/x"});
  return {
      {"key and endpoint", {{"pubkey", "RWQ key"}, {"endpoints", one_endpoint}}, true},
      {"key with blanks around it", {{"pubkey", " \tkey\n"}, {"endpoints", one_endpoint}}, true},
      {"one empty string counts",
       {{"pubkey", "k"}, {"endpoints", nlohmann::json::array({""})}},
       true},
      {"endpoints of any kind",
       {{"pubkey", "k"}, {"endpoints", nlohmann::json::array({nullptr, 3})}},
       true},
      {"empty key", {{"pubkey", ""}, {"endpoints", one_endpoint}}, false},
      {"blanks and line breaks only",
       {{"pubkey", " \t\r\n\u00a0\u3000\u2028"}, {"endpoints", one_endpoint}},
       false},
      {"key is a number", {{"pubkey", 5}, {"endpoints", one_endpoint}}, false},
      {"key is null", {{"pubkey", nullptr}, {"endpoints", one_endpoint}}, false},
      {"key is an object", {{"pubkey", {{"k", "v"}}}, {"endpoints", one_endpoint}}, false},
      {"no key", {{"endpoints", one_endpoint}}, false},
      {"empty endpoints", {{"pubkey", "k"}, {"endpoints", nlohmann::json::array()}}, false},
      {"endpoints a string", {{"pubkey", "k"}, {"endpoints", "https://u.example/x"}}, false},
      {"endpoints an object", {{"pubkey", "k"}, {"endpoints", {{"0", "x"}}}}, false},
      {"no endpoints", {{"pubkey", "k"}}, false},
      {"no entry at all", nullptr, false},
      {"entry is an array", nlohmann::json::array({"k", one_endpoint}), false},
      {"entry is a string", "pubkey", false},
  };
}

// Erasing instead of storing a JSON null makes "no entry at all" test a missing member.
void set_entry(context::AppConfiguration& configuration, const nlohmann::json& entry) {
  if (entry.is_null()) {
    configuration.plugins.erase("updater");
  } else {
    configuration.plugins["updater"] = entry;
  }
}

// One context serves every case, since set_entry replaces or removes the whole entry each time and
// nothing carries over.
TEST(UpdaterGate, Configurations) {
  context::ApplicationContext context = shell::testing::make_context();
  for (const auto& c : gate_cases()) {
    SCOPED_TRACE(c.name);
    set_entry(context.configuration, c.entry);
    EXPECT_EQ(updater_enabled(context.configuration), c.enabled);
  }
  // As built in: an empty key.
  EXPECT_FALSE(updater_enabled(shell::testing::make_context().configuration));
}

// The gate as the configuration's JSON form gives it: the whole configuration serialised, the
// two members looked up by JSON pointer.
bool gate_of_json_form(const context::AppConfiguration& configuration) {
  // The JSON form fails when a path is not UTF-8, and the reference gate then answers false.
  auto document = context::configuration_json(configuration);
  if (!document.ok()) return false;
  const nlohmann::json::json_pointer key_path("/plugins/updater/pubkey");
  const nlohmann::json::json_pointer endpoints_path("/plugins/updater/endpoints");
  std::string key;
  // A missing key or a key that is not a string leaves `key` empty, which fails the trim test
  // below.
  if (document->contains(key_path) && document->at(key_path).is_string()) {
    key = document->at(key_path).get<std::string>();
  }
  const bool has_endpoints = document->contains(endpoints_path) &&
                             document->at(endpoints_path).is_array() &&
                             !document->at(endpoints_path).empty();
  // Both halves must hold, which mirrors the rule the gate cases spell out.
  return !web::trim_white_space(key).empty() && has_endpoints;
}

// Read from the records, the gate answers as the JSON form does, for every updater entry above
// and with a path that is not UTF-8 anywhere the configuration holds paths (which leaves it
// without a JSON form).
TEST(UpdaterGate, AnswersAsTheConfigurationsJsonForm) {
  using context::AppConfiguration;
  using context::Path;
  // 0xFF can never occur in UTF-8, so a configuration holding this path has no JSON form.
  const Path bad("a\xFF");
  // Each damage writes the given path into one place where the configuration holds paths; "none"
  // leaves the path unused.
  struct Damage {
    const char* name;
    void (*apply)(AppConfiguration&, const Path&);
  };
  const Damage damages[] = {
      {"none", [](AppConfiguration&, const Path&) {}},
      {"window url",
       [](AppConfiguration& c, const Path& p) { c.app.windows[0].url = context::AppPath(p); }},
      {"window data directory",
       [](AppConfiguration& c, const Path& p) { c.app.windows[0].data_directory = p; }},
      {"asset scope list",
       [](AppConfiguration& c, const Path& p) {
         // The asset scope can be a plain list or an allow/deny pair, and the two entries below
         // cover both, the second with the bad path in the deny half.
         c.app.security.asset_protocol.scope = std::vector<Path>{"ok", p};
       }},
      {"asset scope deny",
       [](AppConfiguration& c, const Path& p) {
         c.app.security.asset_protocol.scope = context::AllowDenyScope{{"ok"}, {p}, false};
       }},
      {"isolation dir",
       [](AppConfiguration& c, const Path& p) {
         c.app.security.pattern = {.use = "isolation", .options = context::IsolationOptions{p}};
       }},
      {"frontendDist", [](AppConfiguration& c, const Path& p) { c.build.frontend_dist = p; }},
      {"frontendDist list",
       [](AppConfiguration& c, const Path& p) { c.build.frontend_dist = std::vector<Path>{p}; }},
      {"watch folder",
       [](AppConfiguration& c, const Path& p) { c.build.additional_watch_folders.push_back(p); }},
      {"license file", [](AppConfiguration& c, const Path& p) { c.bundle.license_file = p; }},
      {"webview install path",
       [](AppConfiguration& c, const Path& p) { c.bundle.windows.webview_install_mode.path = p; }},
      {"appimage file key",
       [](AppConfiguration& c, const Path& p) { c.bundle.linux_.appimage.files[p] = "x"; }},
      {"deb file value",
       [](AppConfiguration& c, const Path& p) { c.bundle.linux_.deb.files["x"] = p; }},
      {"deb changelog",
       [](AppConfiguration& c, const Path& p) { c.bundle.linux_.deb.changelog = p; }},
      {"deb post-remove script",
       [](AppConfiguration& c, const Path& p) { c.bundle.linux_.deb.post_remove_script = p; }},
      {"rpm file key",
       [](AppConfiguration& c, const Path& p) { c.bundle.linux_.rpm.files[p] = "x"; }},
      {"rpm desktop template",
       [](AppConfiguration& c, const Path& p) { c.bundle.linux_.rpm.desktop_template = p; }},
      {"rpm pre-install script",
       [](AppConfiguration& c, const Path& p) { c.bundle.linux_.rpm.pre_install_script = p; }},
      {"macOS file value",
       [](AppConfiguration& c, const Path& p) { c.bundle.macos.files["x"] = p; }},
      {"macOS entitlements",
       [](AppConfiguration& c, const Path& p) { c.bundle.macos.entitlements = p; }},
      {"dmg background",
       [](AppConfiguration& c, const Path& p) { c.bundle.macos.dmg.background = p; }},
      {"iOS template", [](AppConfiguration& c, const Path& p) { c.bundle.ios.template_ = p; }},
      {"iOS Info.plist", [](AppConfiguration& c, const Path& p) { c.bundle.ios.info_plist = p; }},
  };
  // A valid multi-byte UTF-8 path, checking that non-ASCII alone does not remove the JSON form.
  const Path good("d\xC3\xA9p\xC3\xB4t");
  // Each run starts from a fresh copy, so one damage never adds to the next.
  const AppConfiguration built_in = shell::testing::make_context().configuration;
  int enabled = 0;
  for (const auto& damage : damages) {
    for (const auto& c : gate_cases()) {
      // Every damage and entry runs once with the bad path and once with the good one: 23 damages
      // × 17 entries × 2 paths = 782 runs.
      for (const Path* path : {&bad, &good}) {
        SCOPED_TRACE(std::string(damage.name) + ", " + c.name + (path == &bad ? ", bad" : ""));
        AppConfiguration configuration = built_in;
        set_entry(configuration, c.entry);
        damage.apply(configuration, *path);
        // updater_enabled must reach the same answer as the JSON route without building the JSON
        // form, including false whenever a non-UTF-8 path makes that form fail.
        const bool reference = gate_of_json_form(configuration);
        EXPECT_EQ(updater_enabled(configuration), reference);
        // The UTF-8 check over the records must agree with whether serialisation succeeds, for
        // every damage site.
        EXPECT_EQ(context::configuration_paths_are_utf8(configuration),
                  context::configuration_json(configuration).ok());
        // With the good path every damage is neutral, so the answer is the case's own expectation.
        if (path == &good) {
          EXPECT_EQ(reference, c.enabled);  // a UTF-8 path changes nothing
        } else {
          // Of the 391 bad-path runs, only those under "none" keep a JSON form, and among them
          // only the four enabled entries pass, giving the 4 checked below.
          enabled += reference ? 1 : 0;
        }
      }
    }
  }
  // With a path that is not UTF-8, only the undamaged configurations with a key and endpoints
  // are enabled.
  EXPECT_EQ(enabled, 4);
}

}  // namespace
}  // namespace vostrel::app_updater
