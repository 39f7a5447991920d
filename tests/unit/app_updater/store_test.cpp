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

namespace vostrel::app_updater {
namespace {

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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(status_json_text(c.status), c.json);
    // The value form carries the same record.
    EXPECT_EQ(status_json(c.status), nlohmann::json::parse(c.json));
  }
}

TEST(UpdaterStore, StartsIdleAndSnapshotsCopyTheReportedFields) {
  UpdaterStore store;
  EXPECT_EQ(store.snapshot(false),
            (UpdateStatusPayload{false, UpdatePhase::kIdle, "0.2.2", {}, {}, {}, {}}));
  store.with_lock([](UpdaterInner& inner) {
    inner.phase = UpdatePhase::kReady;
    inner.new_version = "0.3.0";
    inner.notes = "n";
    inner.progress_percent = 100.0;
    inner.downloaded_bytes = std::vector<std::uint8_t>{1, 2, 3};
  });
  EXPECT_EQ(store.snapshot(true),
            (UpdateStatusPayload{true, UpdatePhase::kReady, "0.2.2", "0.3.0", "n", 100.0, {}}));
  EXPECT_EQ(store.snapshot(false).enabled, false);
  // A snapshot changes nothing.
  EXPECT_TRUE(store.with_lock(
      [](const UpdaterInner& inner) { return inner.downloaded_bytes.has_value(); }));
}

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
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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
  EXPECT_DEATH(poisoned()->snapshot(true), "updater lock");
  EXPECT_DEATH(poisoned()->set_error("x"), "updater lock");
  EXPECT_DEATH(poisoned()->with_lock([](UpdaterInner&) {}), "updater lock");
  // An exception thrown outside the locked section poisons nothing.
  UpdaterStore store;
  try {
    store.with_lock([](UpdaterInner&) {});
    throw std::runtime_error("after the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(store.snapshot(false).phase, UpdatePhase::kIdle);
}

TEST(UpdaterGate, Configurations) {
  const nlohmann::json one_endpoint = nlohmann::json::array({"https://u.example/x"});
  struct Case {
    const char* name;
    nlohmann::json entry;  // the `updater` entry; null removes it
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"key and endpoint", {{"pubkey", "RWQ key"}, {"endpoints", one_endpoint}}, true},
      {"key with blanks around it", {{"pubkey", " \tkey\n"}, {"endpoints", one_endpoint}}, true},
      {"one empty string counts",
       {{"pubkey", "k"}, {"endpoints", nlohmann::json::array({""})}},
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
      {"no endpoints", {{"pubkey", "k"}}, false},
      {"no entry at all", nullptr, false},
  };
  context::ApplicationContext context = shell::testing::make_context();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.entry.is_null()) {
      context.configuration.plugins.erase("updater");
    } else {
      context.configuration.plugins["updater"] = c.entry;
    }
    EXPECT_EQ(updater_enabled(context.configuration), c.enabled);
  }
  // As built in: an empty key.
  EXPECT_FALSE(updater_enabled(shell::testing::make_context().configuration));
}

}  // namespace
}  // namespace vostrel::app_updater
