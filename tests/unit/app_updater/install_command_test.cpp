// The command `updater_install_relaunch` on the update store: its refusals, a failed install
// (the store keeps phase ready with nothing pending) and a successful one (the restart asked
// for), with the real install on an application folder in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_updater/download.h"
#include "app_updater/download_app.h"
#include "app_updater/install.h"
#include "app_updater/update_fixtures.h"

namespace vostrel::app_updater {
namespace {

namespace fs = std::filesystem;
using testing::run_updater_app;
using testing::StatusEvents;
using vostrel::testing::read_bytes;
using vostrel::testing::read_file;
using vostrel::testing::TempDir;
using vostrel::testing::update_fixtures;
using vostrel::testing::write_file;

class InstallCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle_ = dir_.path() / "Vostrel";
    fs::create_directories(bundle_);
    write_file(bundle_ / "old.txt", "old\n");
    record_.version = "0.3.0";
    record_.bundle_path = bundle_;
  }

  // The store as a finished download leaves it, with `archive` as the downloaded bytes.
  void ready(UpdaterStore& store, const std::vector<std::uint8_t>& archive) const {
    store.with_lock([&](UpdaterInner& inner) {
      inner.phase = UpdatePhase::kReady;
      inner.new_version = "0.3.0";
      inner.progress_percent = 100.0;
      inner.pending_update = record_;
      inner.downloaded_bytes = archive;
    });
  }

  // The command with the real install and a recorded restart, in an application whose
  // updates are not configured: the command does not consult the gate.
  void run(const std::function<void(const shell::AppHandle&, UpdaterStore&, StatusEvents&,
                                    const InstallSteps&)>& body) {
    run_updater_app(nullptr, {},
                    [&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
                      InstallSteps steps;
                      steps.restart = [this] { ++restarts_; };
                      body(app, store, events, steps);
                    });
  }

  TempDir dir_;
  fs::path bundle_;
  app_updater::UpdateRecord record_;
  int restarts_ = 0;
};

TEST_F(InstallCommandTest, RefusalsLeaveTheStoreAsItWas) {
  run([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events,
          const InstallSteps& steps) {
    struct Row {
      UpdatePhase phase;
      bool pending, bytes;
      std::string_view text;
    };
    const Row rows[] = {
        {UpdatePhase::kIdle, true, true, kUpdateNotReadyText},
        {UpdatePhase::kChecking, true, true, kUpdateNotReadyText},
        {UpdatePhase::kAvailable, true, true, kUpdateNotReadyText},
        {UpdatePhase::kDownloading, true, true, kUpdateNotReadyText},
        {UpdatePhase::kError, true, true, kUpdateNotReadyText},
        {UpdatePhase::kReady, false, true, kNoPendingUpdateText},
        {UpdatePhase::kReady, true, false, kNoDownloadedBytesText},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(phase_text(row.phase)) + (row.pending ? " pending" : "") +
                   (row.bytes ? " bytes" : ""));
      store.with_lock([&](UpdaterInner& inner) {
        inner.phase = row.phase;
        inner.pending_update.reset();
        inner.downloaded_bytes.reset();
        if (row.pending) inner.pending_update = record_;
        if (row.bytes) inner.downloaded_bytes = read_bytes(update_fixtures() / "update.tar.gz");
      });
      auto refused = updater_install_relaunch(app, store, steps);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error(), row.text);
      store.with_lock([&](UpdaterInner& inner) {
        EXPECT_EQ(inner.phase, row.phase);
        EXPECT_EQ(inner.pending_update.has_value(), row.pending);
        EXPECT_EQ(inner.downloaded_bytes.has_value(), row.bytes);
      });
    }
    EXPECT_EQ(read_file(bundle_ / "old.txt"), "old\n");
    EXPECT_EQ(events.count(), 0u);
    EXPECT_EQ(restarts_, 0);
  });
}

TEST_F(InstallCommandTest, AFailedInstallTakesTheUpdateOutAndAnswersItsText) {
  run([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events,
          const InstallSteps& steps) {
    ready(store, read_bytes(update_fixtures() / "hostile" / "dotdot.tar.gz"));
    auto failed = updater_install_relaunch(app, store, steps);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("top/../evil.txt"), std::string::npos) << failed.error();
    store.with_lock([&](UpdaterInner& inner) {
      EXPECT_EQ(inner.phase, UpdatePhase::kReady);
      EXPECT_FALSE(inner.pending_update);
      EXPECT_FALSE(inner.downloaded_bytes);
      EXPECT_FALSE(inner.error);
      EXPECT_EQ(inner.progress_percent, 100.0);
      EXPECT_EQ(inner.new_version, "0.3.0");
    });
    // Nothing pending now: the second call, and a download, are refused.
    EXPECT_EQ(updater_install_relaunch(app, store, steps).error(), kNoPendingUpdateText);
    EXPECT_EQ(read_file(bundle_ / "old.txt"), "old\n");
    EXPECT_EQ(events.count(), 0u);
    EXPECT_EQ(restarts_, 0);
  });
}

TEST_F(InstallCommandTest, AnInstalledUpdateRestartsTheApplication) {
  run([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events,
          const InstallSteps& steps) {
    ready(store, read_bytes(update_fixtures() / "update.tar.gz"));
    auto installed = updater_install_relaunch(app, store, steps);
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(restarts_, 1);
    EXPECT_FALSE(fs::exists(bundle_ / "old.txt"));
    EXPECT_EQ(read_file(bundle_ / "lib" / "data.txt"), "new data\n");
    store.with_lock([&](UpdaterInner& inner) {
      EXPECT_EQ(inner.phase, UpdatePhase::kReady);
      EXPECT_FALSE(inner.pending_update);
      EXPECT_FALSE(inner.downloaded_bytes);
    });
    EXPECT_EQ(events.count(), 0u);
  });
}

}  // namespace
}  // namespace vostrel::app_updater
