// The update manager under overlapping calls, for the ThreadSanitizer build: checks, downloads,
// installs and status reads from several threads at once against the loopback HTTPS server, and
// page calls answered from the runtime's worker threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <latch>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_updater/check.h"
#include "app_updater/download.h"
#include "app_updater/download_app.h"
#include "app_updater/install.h"
#include "app_updater/update_fixtures.h"
#include "app_updater/update_server.h"
#include "web/base64.h"

namespace vostrel::app_updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::held_bytes;
using testing::run_updater_app;
using testing::StatusEvents;
using testing::UpdateServer;
using vostrel::testing::read_bytes;
using vostrel::testing::read_file;
using vostrel::testing::TempDir;
using vostrel::testing::update_fixtures;
using vostrel::testing::write_file;

// Runs `each(i)` on `count` threads that start together, and waits for all of them.
void together(int count, const std::function<void(int)>& each) {
  // The latch holds every thread at arrive_and_wait until all `count` have been created, so the
  // calls to `each` start as close together as possible instead of running one after another as
  // threads come up.
  std::latch start(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    // `i` is copied into each thread, while `each` and `start` are taken by reference; this is
    // sound only because every thread is joined below before `together` returns.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      each(i);
    });
  }
  for (auto& thread : threads) thread.join();
}

// Waits (at most ten seconds) until `events` holds `count` events.
bool wait_count(const StatusEvents& events, std::size_t count) {
  // At most 1000 rounds of 10 ms, which is the ten-second limit. The result needs the count to be
  // exactly `count`, so more events than expected fail as well.
  for (int i = 0; i < 1000 && events.count() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return events.count() == count;
}

// Reads the status and checks its form until `stop`, on a thread of its own.
class StatusReader {
 public:
  // The thread starts inside the member initializer. `thread_` is declared after `stop_`, `reads_`
  // and `malformed_`, so those are already initialized before the loop first reads them; moving
  // `thread_` above them would let it read uninitialized atomics.
  StatusReader(const shell::AppHandle& app, UpdaterStore& store)
      : thread_([this, app, &store] {
          while (!stop_) {
            // Each pass reads the status through the same call a page would use and parses its
            // JSON text. A read counts as malformed when the current version is not 0.2.2 or the
            // phase is not a string, which catches a status seen half-written.
            const UpdateStatusPayload status = updater_get_status(app, store);
            const json form = json::parse(status_json_text(status));
            if (form["currentVersion"] != "0.2.2" || !form["phase"].is_string()) ++malformed_;
            ++reads_;
          }
        }) {}
  ~StatusReader() { finish(); }
  StatusReader(const StatusReader&) = delete;
  StatusReader& operator=(const StatusReader&) = delete;
  // Can be called more than once: the joinable check lets the destructor call it again after a
  // test has already called it.
  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int reads() const { return reads_; }
  int malformed() const { return malformed_; }

 private:
  std::atomic<bool> stop_ = false;
  std::atomic<int> reads_ = 0, malformed_ = 0;
  std::thread thread_;
};

class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The transport trusts the loopback server's own certificate authority, so the HTTPS requests
    // reach it.
    transport_.ca_file = server_.ca_file();
    const std::string payload = (update_fixtures() / "payload.bin").string();
    // The manifest offers 0.3.0 at /update.bin. The archive arrives in three 200-byte chunks with
    // 0.05 s pauses, which keeps a download running long enough for other calls to overlap it.
    server_.answer(
        {{"/manifest",
          {{"json",
            {{"version", "0.3.0"},
             {"notes", "Corrections"},
             {"url", server_.origin() + "/update.bin"},
             {"signature",
              web::base64_encode(read_file(update_fixtures() / "payload.bin.minisig"))}}}}},
         {"/update.bin", {{"file", payload}, {"chunks", {200, 200, 200}}, {"pause", 0.05}}}});
  }

  json updater_entry() const {
    return json{{"pubkey", web::base64_encode(read_file(update_fixtures() / "key.pub"))},
                {"endpoints", json::array({server_.origin() + "/manifest"})}};
  }

  void run(const std::function<void(const shell::AppHandle&, UpdaterStore&, StatusEvents&)>& body) {
    run_updater_app(updater_entry(), transport_, body);
  }

  UpdateServer server_;
  app_updater::UpdaterTransport transport_;
};

TEST_F(ConcurrencyTest, OverlappingChecksWithStatusReadsEndWithTheReleaseAvailable) {
  run([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
    StatusReader reader(app, store);
    std::atomic<int> failed = 0;
    // Four threads run three checks each, so twelve checks in all.
    together(4, [&](int) {
      for (int round = 0; round < 3; ++round) {
        auto checked = run_check(app);
        // Another check may have set "checking" again between this one's write and its answer.
        if (!checked.ok() || (checked->phase != UpdatePhase::kAvailable &&
                              checked->phase != UpdatePhase::kChecking)) {
          ++failed;
        }
      }
    });
    reader.finish();
    // A check fails this count only if it errs or ends in a phase other than available or
    // checking.
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(reader.malformed(), 0);
    EXPECT_GT(reader.reads(), 0);
    const auto status = store.snapshot(true);
    EXPECT_EQ(status.phase, UpdatePhase::kAvailable);
    EXPECT_EQ(status.new_version, "0.3.0");
    // Two events a check, each a whole status.
    EXPECT_TRUE(wait_count(events, 24)) << events.count();
    const auto all = events.all();
    for (const auto& event : all) {
      EXPECT_TRUE(event["phase"] == "checking" || event["phase"] == "available") << event.dump();
    }
  });
}

TEST_F(ConcurrencyTest, OverlappingDownloadCommandsStartOneDownload) {
  run([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
    ASSERT_EQ(run_check(app)->phase, UpdatePhase::kAvailable);
    const std::size_t before = events.count();
    StatusReader reader(app, store);
    std::atomic<int> started = 0;
    std::atomic<int> refused = 0;
    // Six threads call download at once; exactly one may start it.
    together(6, [&](int) {
      auto outcome = updater_download(app);
      if (outcome.ok()) {
        ++started;
      } else if (outcome.error() == kNoUpdateAvailableText) {
        ++refused;
      }
    });
    EXPECT_EQ(started, 1);
    EXPECT_EQ(refused, 5);
    // The reader keeps running until an event after `before` shows ready or error, so its reads
    // overlap the whole download.
    ASSERT_TRUE(events.wait_phase(before, {"ready", "error"}));
    reader.finish();
    EXPECT_EQ(reader.malformed(), 0);
    store.with_lock([&](UpdaterInner& inner) {
      EXPECT_EQ(inner.phase, UpdatePhase::kReady);
      ASSERT_TRUE(inner.downloaded_bytes);
      EXPECT_EQ(held_bytes(*inner.downloaded_bytes), read_bytes(update_fixtures() / "payload.bin"));
    });
    // One request for the archive.
    const auto targets = server_.targets();
    // A single request for the archive shows that only one download actually ran, not just that
    // one call reported success.
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/update.bin"), 1);
  });
}

TEST_F(ConcurrencyTest, ChecksDuringADownloadLeaveOneConsistentState) {
  run([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
    ASSERT_EQ(run_check(app)->phase, UpdatePhase::kAvailable);
    const std::size_t before = events.count();
    ASSERT_TRUE(updater_download(app).ok());
    // Three threads run three checks each while the download is still running.
    together(3, [&](int) {
      for (int round = 0; round < 3; ++round) (void)run_check(app);
    });
    ASSERT_TRUE(events.wait_phase(before, {"ready", "error"}));
    // The checks are over and the download's last event follows its last write: the release is
    // back, ready with the archive, or available again when a check came last.
    store.with_lock([&](UpdaterInner& inner) {
      // Neither a check nor the download may drop the found release, whichever wrote last.
      EXPECT_TRUE(inner.pending_update);
      if (inner.phase == UpdatePhase::kReady) {
        ASSERT_TRUE(inner.downloaded_bytes);
        EXPECT_EQ(held_bytes(*inner.downloaded_bytes),
                  read_bytes(update_fixtures() / "payload.bin"));
      } else {
        EXPECT_EQ(inner.phase, UpdatePhase::kAvailable);
      }
    });
  });
}

TEST_F(ConcurrencyTest, OverlappingInstallCommandsInstallOnce) {
  TempDir dir;
  const fs::path bundle = dir.path() / "Vostrel";
  fs::create_directories(bundle);
  write_file(bundle / "old.txt", "old\n");
  run([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents&) {
    app_updater::UpdateRecord record;
    record.version = "0.3.0";
    record.bundle_path = bundle;
    // The store is put straight into ready, with the fixture archive as the downloaded bytes, so
    // no download is needed before the installs race.
    store.with_lock([&](UpdaterInner& inner) {
      inner.phase = UpdatePhase::kReady;
      inner.pending_update = record;
      inner.downloaded_bytes = read_bytes(update_fixtures() / "update.tar.gz");
    });
    StatusReader reader(app, store);
    std::atomic<int> restarts = 0, installed = 0, not_pending = 0;
    InstallSteps steps;
    // Restart is replaced by a counter, so a successful install does not end the test process.
    steps.restart = [&] { ++restarts; };
    together(4, [&](int) {
      auto outcome = updater_install_relaunch(app, store, steps);
      if (outcome.ok()) {
        ++installed;
      } else if (outcome.error() == kNoPendingUpdateText) {
        ++not_pending;
      }
    });
    reader.finish();
    EXPECT_EQ(installed, 1);
    // Of the four calls, one installs and the other three find nothing pending, because the first
    // install consumed the pending update.
    EXPECT_EQ(not_pending, 3);
    EXPECT_EQ(restarts, 1);
    // The new bundle's file is present and the old file is gone, so the bundle was replaced rather
    // than merged.
    EXPECT_TRUE(fs::exists(bundle / "lib" / "data.txt"));
    EXPECT_FALSE(fs::exists(bundle / "old.txt"));
  });
}

TEST_F(ConcurrencyTest, PageCallsAreAnsweredOnceEachFromTheWorkerThreads) {
  run(
      [&](const shell::AppHandle& app, UpdaterStore&, StatusEvents&) {
        std::atomic<int> right = 0;
        // Eight threads run four rounds each, so 32 page calls. Even-numbered threads ask to
        // download under the id 900+i (for example 904 for thread 4); odd-numbered threads run a
        // check.
        together(8, [&](int i) {
          for (int round = 0; round < 4; ++round) {
            if (i % 2 == 0) {
              // Answered by the plug-in's page command on a worker thread.
              const json answer = testing::page_call(app, "plugin:updater|download",
                                                     R"({"rid":)" + std::to_string(900 + i) + "}");
              if (answer ==
                  json{{"ok", false},
                       {"error", "no update was found under the id " + std::to_string(900 + i)}}) {
                ++right;
              }
            } else {
              const json answer = testing::page_call(app, "plugin:updater|check", "{}");
              if (answer["ok"] == true && answer["value"]["version"] == "0.3.0") ++right;
            }
          }
        });
        // Every one of the 32 calls must come back exactly once and with the answer expected for
        // its kind.
        EXPECT_EQ(right, 32);
      });
}

}  // namespace
}  // namespace vostrel::app_updater
