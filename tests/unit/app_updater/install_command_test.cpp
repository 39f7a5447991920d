// The command `updater_install_relaunch` on the update store: its refusals, a failed install
// (the store keeps phase ready with nothing pending) and a successful one (the restart asked
// for), with the real install on an application folder in a temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "app_updater/download.h"
#include "app_updater/download_app.h"
#include "app_updater/install.h"
#include "app_updater/install_support.h"
#include "app_updater/swap.h"
#include "app_updater/update_fixtures.h"

namespace vostrel::app_updater {
namespace {

namespace fs = std::filesystem;
using testing::run_updater_app;
using testing::WithoutPermissionOverride;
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
    // The null argument and empty list stand for an application whose updates are not configured.
    // The command is still expected to run, because it does not consult the update gate.
    run_updater_app(nullptr, {},
                    [&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
                      InstallSteps steps;
                      // The restart step only counts its calls, so a successful install never
                      // restarts the test process. The tests expect restarts_ to be 0 after a
                      // refusal or failure and 1 after a success.
                      steps.restart = [this] { ++restarts_; };
                      body(app, store, events, steps);
                    });
  }

  TempDir dir_;
  fs::path bundle_;
  app_updater::UpdateRecord record_;
  // Number of calls to steps.restart made by the command, shared by every test through run.
  int restarts_ = 0;
};

// Every phase other than ready is refused with the not-ready text, even when the record and the
// bytes are both present. A ready store that lacks the record or the bytes is refused with that
// lack's own text.
TEST_F(InstallCommandTest, RefusalsLeaveTheStoreAsItWas) {
  run([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events,
          const InstallSteps& steps) {
    struct Row {
      UpdatePhase phase;
      bool pending, bytes;
      std::string_view text;
    };
    // The ready row without a record still has bytes, and the ready row without bytes still has a
    // record. Each row therefore isolates one cause, so the expected text shows which check
    // refused the call.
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
      // Both optionals are reset before each row fills them in, so a record or bytes set by the
      // previous row cannot carry over.
      store.with_lock([&](UpdaterInner& inner) {
        inner.phase = row.phase;
        inner.pending_update.reset();
        inner.downloaded_bytes.reset();
        if (row.pending) inner.pending_update = record_;
        // The archive is a valid update, so any refusal comes from the store's state and not from
        // the bytes.
        if (row.bytes) inner.downloaded_bytes = read_bytes(update_fixtures() / "update.tar.gz");
      });
      auto refused = updater_install_relaunch(app, store, steps);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error(), row.text);
      // A refusal must change nothing: the phase, record and bytes read back exactly as the row
      // set them.
      store.with_lock([&](UpdaterInner& inner) {
        EXPECT_EQ(inner.phase, row.phase);
        EXPECT_EQ(inner.pending_update.has_value(), row.pending);
        EXPECT_EQ(inner.downloaded_bytes.has_value(), row.bytes);
      });
    }
    // After all seven refusals the bundle still holds old.txt, no status event was sent and
    // restart never ran.
    EXPECT_EQ(read_file(bundle_ / "old.txt"), "old\n");
    EXPECT_EQ(events.count(), 0u);
    EXPECT_EQ(restarts_, 0);
  });
}

TEST_F(InstallCommandTest, AFailedInstallTakesTheUpdateOutAndAnswersItsText) {
  run([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events,
          const InstallSteps& steps) {
    // The hostile archive holds an entry named top/../evil.txt, which the install rejects. The
    // test expects the error text to quote that entry.
    ready(store, read_bytes(update_fixtures() / "hostile" / "dotdot.tar.gz"));
    auto failed = updater_install_relaunch(app, store, steps);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("top/../evil.txt"), std::string::npos) << failed.error();
    // On failure the command clears the record and the bytes but keeps everything else. The phase
    // stays ready, progress stays 100 and the version stays 0.3.0, with no error recorded.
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

// A good archive replaces the bundle's contents: old.txt is gone and lib/data.txt holds the new
// data. Restart is then called exactly once.
TEST_F(InstallCommandTest, AnInstalledUpdateRestartsTheApplication) {
  run([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events,
          const InstallSteps& steps) {
    ready(store, read_bytes(update_fixtures() / "update.tar.gz"));
    auto installed = updater_install_relaunch(app, store, steps);
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(restarts_, 1);
    EXPECT_FALSE(fs::exists(bundle_ / "old.txt"));
    EXPECT_EQ(read_file(bundle_ / "lib" / "data.txt"), "new data\n");
    // After a success the store is cleared the same way as after a failure, with the phase left at
    // ready.
    store.with_lock([&](UpdaterInner& inner) {
      EXPECT_EQ(inner.phase, UpdatePhase::kReady);
      EXPECT_FALSE(inner.pending_update);
      EXPECT_FALSE(inner.downloaded_bytes);
    });
    EXPECT_EQ(events.count(), 0u);
  });
}

// Quit while the administrator is asked (a stand-in pkexec that never ends): the windows go at
// once, and the application ends as soon as the install stops waiting for the step, within its
// bound, not when the step would end.
TEST(QuitDuringThePrivilegedStep, HidesTheWindowsAtOnceAndEndsWithinTheBound) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to keep a folder of root's from one thread";
  TempDir dir;
  const fs::path apps = dir.path() / "apps";
  const fs::path bundle = apps / "Vostrel";
  fs::create_directories(bundle);
  write_file(bundle / "old.txt", "old\n");
  fs::create_directories(dir.path() / "temp");
  // The bundle's folder refuses this user's swap, so the install asks pkexec.
  ASSERT_EQ(::chmod(apps.c_str(), 0555), 0);
  const fs::path pid_file = dir.path() / "pkexec.pid";
  const fs::path pkexec = dir.path() / "pkexec";
  // The script writes its pid and then execs sleep, so the recorded pid is that of the sleep
  // process itself. The kill at the end of the test can therefore stop it.
  write_file(pkexec, "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 600\n");
  ASSERT_EQ(::chmod(pkexec.c_str(), 0755), 0);
  InstallSettings settings;
  settings.bundle = bundle;
  settings.system_temp = dir.path() / "temp";
  settings.pkexec = pkexec;
  // The install waits at most 3 seconds for the privileged step. The test then allows 3 + 2 = 5
  // seconds from quit to the end of run, far less than the 600-second sleep.
  settings.privileged_wait = std::chrono::seconds(3);
  const std::vector<std::uint8_t> update = read_bytes(update_fixtures() / "update.tar.gz");

  shell::testing::FakeBackend fake;
  shell::testing::FakeApp application(fake);
  const shell::AppHandle& app = application.app;
  // A main window is created so that quitting has windows to hide and fake.hidden_at gets set.
  application.setup(lib::create_main_window);
  // Set by the detached install task and read only after application.run() has returned.
  std::optional<Result<void>> installed;
  std::chrono::steady_clock::time_point quit_at;
  fake.while_running = [&](shell::testing::FakeBackend& running, shell::BackendHost&) {
    app.runtime().spawn_blocking_detached([&] {
      WithoutPermissionOverride ordinary_user;
      installed = install_update(update, settings);
    });
    // Polls every 10 ms, for up to 15 s, until the script has written its pid file, which shows
    // the install has reached the privileged step.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!fs::exists(pid_file) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fs::exists(pid_file)) << "pkexec was not started";
    // The time is taken just before quit, so the 500 ms bound on hiding the windows is measured
    // from the quit request itself.
    quit_at = std::chrono::steady_clock::now();
    running.quit(0);
  };
  auto status = application.run();
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_TRUE(fake.hidden_at.has_value());
  EXPECT_LT(*fake.hidden_at - quit_at, std::chrono::milliseconds(500));
  EXPECT_LT(ended - quit_at, settings.privileged_wait + std::chrono::seconds(2));
  ASSERT_TRUE(installed.has_value());
  // When the install stops waiting, the privileged move counts as failed. The previous application
  // is left as it was.
  EXPECT_EQ(installed->error(), kPrivilegedMoveFailed);
  EXPECT_EQ(read_file(bundle / "old.txt"), "old\n");
  // The sleep would otherwise outlive the test by up to 600 seconds.
  if (fs::exists(pid_file)) ::kill(std::stoi(read_file(pid_file)), SIGKILL);
  ASSERT_EQ(::chmod(apps.c_str(), 0755), 0);
}

}  // namespace
}  // namespace vostrel::app_updater
