// The setup hook's steps in their order on the fake backend: the main window, the web-data
// reset, the tray, then the deep links (the listener before the start-up links are read); a
// failing step ends the hook with its error and no later step runs.
#include "lib/setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugins/deep_link.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_backend.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using shell::testing::FakeBackend;
using shell::testing::forward_to;
using shell::testing::make_context;
using shell::testing::service_origin;

// A fresh data directory for the run, so the web-data reset has no marker yet.
class SetupHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vostrel-setup-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old != nullptr) old_ = old;
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (old_) {
      setenv("XDG_DATA_HOME", old_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::optional<std::string> old_;
};

struct SetupRun {
  Result<void> hook;
  std::vector<std::string> during_setup;  // the window operations the hook asked for
  std::vector<std::string> afterwards;    // those a link delivered later led to
  bool has_main = false;
  std::size_t trays = 0;
};

// Starts with one link delivered before the hook, runs the hook, then delivers another link.
SetupRun run_setup(FakeBackend& fake, context::ApplicationContext context) {
  fake.before_ready = [](shell::BackendHost& host) {
    host.on_open_urls({"vostrel://localhost/fr/start"});
  };
  SetupRun run;
  shell::Builder builder;
  builder.plugin(plugins::deep_link_plugin());
  builder.setup([&](const shell::AppHandle& app) {
    run.hook = lib::setup_app(app);
    return Result<void>{};
  });
  fake.while_running = [&](FakeBackend& f, shell::BackendHost& host) {
    run.during_setup = f.actions;
    f.actions.clear();
    host.on_open_urls({"vostrel://localhost/fr/later"});
    f.drain();
    f.quit(0);
  };
  EXPECT_TRUE(builder.run(std::move(context), forward_to(fake)).ok());
  run.afterwards = fake.actions;
  run.has_main = fake.has_window("main");
  run.trays = fake.trays.size();
  return run;
}

TEST_F(SetupHookTest, StepsInTheirOrder) {
  const std::string origin = service_origin();
  const std::vector<std::string> start_link = {"show main", "navigate main " + origin + "/fr/start",
                                               "focus main"};
  const std::vector<std::string> later_link = {"show main", "navigate main " + origin + "/fr/later",
                                               "focus main"};
  std::vector<std::string> cleared_then_start = {"clear main"};
  cleared_then_start.insert(cleared_then_start.end(), start_link.begin(), start_link.end());

  FakeBackend whole;
  const SetupRun ok = run_setup(whole, make_context());
  EXPECT_TRUE(ok.hook.ok());
  EXPECT_TRUE(ok.has_main);
  EXPECT_EQ(ok.trays, 1u);
  EXPECT_EQ(ok.during_setup, cleared_then_start) << "the reset, then the start-up link once";
  EXPECT_EQ(ok.afterwards, later_link) << "the listener handles a later link once";
  EXPECT_TRUE(fs::exists(dir_ / "fr.vostrel.desktop" / "auth_ui_cache_version.txt"));

  fs::remove_all(dir_);
  FakeBackend no_tray;
  no_tray.tray_failure = "no tray facility";
  const SetupRun tray = run_setup(no_tray, make_context());
  ASSERT_FALSE(tray.hook.ok());
  EXPECT_EQ(tray.hook.error(), "no tray facility");
  EXPECT_TRUE(tray.has_main);
  EXPECT_EQ(tray.during_setup, std::vector<std::string>{"clear main"})
      << "the reset ran before the tray; no link was handled after it";
  EXPECT_TRUE(tray.afterwards.empty()) << "no listener was subscribed";

  fs::remove_all(dir_);
  context::ApplicationContext without_main = make_context();
  without_main.configuration.app.windows.clear();
  FakeBackend no_window;
  const SetupRun window = run_setup(no_window, std::move(without_main));
  ASSERT_FALSE(window.hook.ok());
  EXPECT_FALSE(window.has_main);
  EXPECT_EQ(window.trays, 0u);
  EXPECT_TRUE(window.during_setup.empty());
  EXPECT_TRUE(window.afterwards.empty());
  EXPECT_FALSE(fs::exists(dir_ / "fr.vostrel.desktop" / "auth_ui_cache_version.txt"))
      << "the reset did not run";
}

}  // namespace
}  // namespace vostrel
