// The setup hook's steps in their order on the fake backend, with the update plug-in and store
// as the application has them and the update endpoint on a loopback server: the main window,
// the web-data reset, the tray, the update check three seconds later, then the deep links (the
// listener before the start-up links are read); a failing step ends the hook with its error and
// no later step runs.
#include "lib/setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_updater/check.h"
#include "app_updater/emit.h"
#include "app_updater/release_check.h"
#include "app_updater/store.h"
#include "app_updater/update_server.h"
#include "plugins/deep_link.h"
#include "plugins/updater.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using app_updater::testing::UpdateServer;
using Clock = std::chrono::steady_clock;
using shell::testing::FakeApp;
using shell::testing::FakeBackend;
using shell::testing::make_context;
using shell::testing::service_origin;

constexpr std::chrono::seconds kPatience{15};

// Runs the main thread's jobs until `done` holds or patience runs out; answers `done`.
template <typename Done>
bool wait_until(FakeBackend& fake, Done done) {
  const auto until = Clock::now() + kPatience;
  while (!done() && Clock::now() < until) {
    fake.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The phases of the update status events that an application listener hears, and when the
// first came.
class HeardPhases {
 public:
  void add(const nlohmann::json& payload) {
    std::lock_guard lock(mutex_);
    if (phases_.empty()) first_ = Clock::now();
    phases_.push_back(payload.value("phase", std::string("?")));
  }
  std::vector<std::string> so_far() {
    std::lock_guard lock(mutex_);
    return phases_;
  }
  std::optional<Clock::time_point> first() {
    std::lock_guard lock(mutex_);
    return first_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> phases_;
  std::optional<Clock::time_point> first_;
};

// A fresh data directory for the run, so the web-data reset has no marker yet, and an update
// server on loopback that answers the check "no update".
class SetupHookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new UpdateServer("DNS:localhost"); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vostrel-setup-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old != nullptr) old_ = old;
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    server_->answer({{endpoint_target(), {{"status", 204}}}});
  }
  void TearDown() override {
    if (old_) {
      setenv("XDG_DATA_HOME", old_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(dir_);
  }

  // The built-in configuration with updates configured: a key and the loopback endpoint.
  static context::ApplicationContext updating_context() {
    context::ApplicationContext context = make_context();
    context.configuration.plugins["updater"] = {
        {"pubkey", "RWQ test key"},
        {"endpoints", {server_->origin() + "/desktop/{{target}}/{{arch}}/{{current_version}}"}}};
    return context;
  }
  static std::string endpoint_target() {
    const auto values = app_updater::platform_values(app_updater::this_platform());
    return "/desktop/" + values.target + "/" + values.arch + "/0.2.2";
  }

  static UpdateServer* server_;
  fs::path dir_;
  std::optional<std::string> old_;
};
UpdateServer* SetupHookTest::server_ = nullptr;

struct SetupRun {
  Result<void> hook;
  std::vector<std::string> during_setup;  // what the hook asked of the platform, in order
  std::vector<std::string> afterwards;    // what a link delivered later led to
  bool has_main = false;
  std::size_t trays = 0;
  bool went_on = false;  // the application ran on after the hook
  // The update check: what had reached the update server and the listener when the hook had
  // returned, and what they had once the check was awaited.
  std::size_t requests_at_return = 0;
  std::vector<std::string> phases_at_return;
  std::vector<std::string> targets;
  std::vector<std::string> phases;
  // From the hook's call, where the check's wait starts, to "checking".
  std::optional<Clock::duration> check_after_call;
};

// How a run waits for the update check after the hook.
enum class AwaitCheck {
  kTheHooks,  // the hook's own check: its two status events
  // A check of the test's own, run after a longer wait than the hook's check waits: once it has
  // ended, a check that the hook started would have reached the server before it.
  kAMarkerCheck,
};

// Starts with one link delivered before the hook, runs the hook, delivers another link, then
// waits for the update check. The builder has the plug-ins and the store that `run` gives it.
SetupRun run_setup(FakeBackend& fake, context::ApplicationContext context,
                   const UpdateServer& server, AwaitCheck await) {
  fake.before_ready = [](shell::BackendHost& host) {
    host.on_open_urls({"vostrel://localhost/fr/start"});
  };
  SetupRun run;
  HeardPhases heard;
  Clock::time_point called;
  FakeApp application(fake);
  const shell::AppHandle& app = application.app;
  application.builder.plugin(plugins::deep_link_plugin());
  plugins::UpdaterPluginOptions updater;
  updater.transport.ca_file = server.ca_file();
  updater.transport.total_timeout = std::chrono::seconds(10);
  application.builder.plugin(plugins::updater_plugin(std::move(updater)));
  application.builder.manage(std::make_shared<app_updater::UpdaterStore>());
  application.setup([&](const shell::AppHandle& handle) {
    handle.listen_any(app_updater::kStatusEvent,
                      [&](const shell::Event& event) { heard.add(event.payload); });
    called = Clock::now();
    run.hook = lib::setup_app(handle);
    run.during_setup = fake.actions;
    run.requests_at_return = server.requests().size();
    run.phases_at_return = heard.so_far();
    return Result<void>{};
  });
  fake.while_running = [&](FakeBackend& f, shell::BackendHost& host) {
    run.went_on = true;
    f.actions.clear();
    host.on_open_urls({"vostrel://localhost/fr/later"});
    f.drain();
    run.afterwards = f.actions;
    if (await == AwaitCheck::kAMarkerCheck) {
      auto marker_done = std::make_shared<std::atomic<bool>>(false);
      app.runtime().spawn_after(app_updater::kStartupCheckDelay + std::chrono::seconds(1),
                                [app, marker_done] {
                                  (void)app_updater::run_check(app);
                                  *marker_done = true;
                                });
      EXPECT_TRUE(wait_until(f, [&] { return marker_done->load(); })) << "the marker check ran";
    } else {
      EXPECT_TRUE(wait_until(f, [&] { return heard.so_far().size() >= 2; }))
          << "the hook's check ran";
    }
    run.phases = heard.so_far();
    run.targets = server.targets();
    if (auto first = heard.first()) run.check_after_call = *first - called;
    f.quit(0);
  };
  EXPECT_TRUE(application.run(std::move(context)).ok());
  run.has_main = fake.has_window("main");
  run.trays = fake.trays.size();
  return run;
}

TEST_F(SetupHookTest, StepsInTheirOrder) {
  const std::string origin = service_origin();
  FakeBackend fake;
  const SetupRun run = run_setup(fake, updating_context(), *server_, AwaitCheck::kTheHooks);
  EXPECT_TRUE(run.hook.ok());
  EXPECT_TRUE(run.has_main);
  EXPECT_EQ(run.trays, 1u);
  EXPECT_EQ(run.during_setup,
            (std::vector<std::string>{"create main", "clear main", "tray", "show main",
                                      "navigate main " + origin + "/fr/start", "focus main"}))
      << "the window, the reset, the tray, then the start-up link once";
  EXPECT_EQ(run.afterwards,
            (std::vector<std::string>{"show main", "navigate main " + origin + "/fr/later",
                                      "focus main"}))
      << "the listener handles a later link once";
  EXPECT_TRUE(fs::exists(dir_ / "fr.vostrel.desktop" / "auth_ui_cache_version.txt"));

  // The hook leaves the update check waiting; three seconds on, it asks the endpoint once and
  // the store goes through "checking" back to "idle".
  EXPECT_EQ(run.requests_at_return, 0u);
  EXPECT_TRUE(run.phases_at_return.empty());
  EXPECT_EQ(run.phases, (std::vector<std::string>{"checking", "idle"}));
  EXPECT_EQ(run.targets, std::vector<std::string>{endpoint_target()});
  ASSERT_TRUE(run.check_after_call);
  EXPECT_GE(*run.check_after_call, app_updater::kStartupCheckDelay);
}

TEST_F(SetupHookTest, AFailingTrayEndsTheHookBeforeTheCheckAndTheLinks) {
  FakeBackend fake;
  fake.tray_failure = "no tray facility";
  const SetupRun run = run_setup(fake, updating_context(), *server_, AwaitCheck::kAMarkerCheck);
  ASSERT_FALSE(run.hook.ok());
  EXPECT_EQ(run.hook.error(), "no tray facility");
  EXPECT_TRUE(run.has_main);
  EXPECT_EQ(run.during_setup, (std::vector<std::string>{"create main", "clear main", "tray"}))
      << "the reset ran before the tray; no link was handled after it";
  EXPECT_TRUE(run.afterwards.empty()) << "no listener was subscribed";
  EXPECT_EQ(run.phases, (std::vector<std::string>{"checking", "idle"}));
  EXPECT_EQ(run.targets, std::vector<std::string>{endpoint_target()})
      << "the server heard the test's own check alone";
}

TEST_F(SetupHookTest, WithoutAMainWindowNothingElseRuns) {
  context::ApplicationContext without_main = updating_context();
  without_main.configuration.app.windows.clear();
  FakeBackend fake;
  const SetupRun run =
      run_setup(fake, std::move(without_main), *server_, AwaitCheck::kAMarkerCheck);
  ASSERT_FALSE(run.hook.ok());
  EXPECT_FALSE(run.went_on) << "with no window the application ends after the hook";
  EXPECT_FALSE(run.has_main);
  EXPECT_EQ(run.trays, 0u);
  EXPECT_TRUE(run.during_setup.empty());
  EXPECT_TRUE(run.afterwards.empty());
  EXPECT_FALSE(fs::exists(dir_ / "fr.vostrel.desktop" / "auth_ui_cache_version.txt"))
      << "the reset did not run";
  EXPECT_EQ(run.requests_at_return, 0u);
  EXPECT_TRUE(server_->requests().empty()) << "nothing reached the update server";
}

}  // namespace
}  // namespace vostrel
