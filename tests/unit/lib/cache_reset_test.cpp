// The one-time web-data reset: which markers ask for a clear, what is cleared and written.
#include "lib/cache_reset.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "lib/main_window.h"
#include "shell/app_test_support.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using shell::testing::FakeApp;
using shell::testing::FakeBackend;

class CacheResetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vostrel-cache-reset-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the reset once in `dir` (with or without a main window); answers whether it cleared.
  bool reset(const fs::path& dir, bool with_main = true) {
    FakeBackend fake;
    FakeApp application(fake);
    application.setup([&](const shell::AppHandle& app) -> Result<void> {
      if (with_main) {
        if (auto made = lib::create_main_window(app); !made.ok()) return made;
      }
      lib::maybe_clear_webview_cache_in(app, dir);
      app.exit(0);
      return {};
    });
    EXPECT_TRUE(application.run().ok());
    return std::count(fake.actions.begin(), fake.actions.end(), "clear main") == 1;
  }
  std::string marker() {
    std::ifstream in(dir_ / "auth_ui_cache_version.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void write_marker(const std::string& content) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "auth_ui_cache_version.txt", std::ios::binary) << content;
  }
  fs::path dir_;
};

TEST_F(CacheResetTest, MarkersThatAskForAClear) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no marker
    bool clears;
  };
  const std::vector<Case> cases = {
      {"no marker", std::nullopt, true},
      {"current", "11", false},
      {"with a line end", "11\n", false},
      {"blanks and tabs", " \t11 \t", false},
      {"no-break spaces",
       "\xC2\xA0"
       "11\xE3\x80\x80",
       false},
      {"leading zero", "011", true},
      {"decimal", "11.0", true},
      {"other version", "12", true},
      {"empty", "", true},
      {"not UTF-8", "11\xFF", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    if (c.content) write_marker(*c.content);
    EXPECT_EQ(reset(dir_), c.clears);
    EXPECT_EQ(marker(), c.clears ? "11" : *c.content) << "rewritten only after a clear";
  }
}

TEST_F(CacheResetTest, CurrentMarkerIsNotTouched) {
  write_marker("11");
  const auto before = fs::last_write_time(dir_ / "auth_ui_cache_version.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(reset(dir_));
  EXPECT_EQ(fs::last_write_time(dir_ / "auth_ui_cache_version.txt"), before);
  // The directory is made with its missing parents.
  EXPECT_TRUE(reset(dir_ / "a" / "b"));
  EXPECT_FALSE(reset(dir_ / "a" / "b"));
}

TEST_F(CacheResetTest, FailuresOnTheWay) {
  // A folder where the marker should be: cleared at every start, as it can never be written.
  fs::create_directories(dir_ / "auth_ui_cache_version.txt");
  EXPECT_TRUE(reset(dir_));
  EXPECT_TRUE(reset(dir_));
  fs::remove_all(dir_);

  // No main window: nothing cleared, but the marker is written.
  EXPECT_FALSE(reset(dir_, /*with_main=*/false));
  EXPECT_EQ(marker(), "11");
  fs::remove_all(dir_);

  // A file where the directory should be: nothing at all.
  fs::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";
  EXPECT_FALSE(reset(dir_ / "file"));
  EXPECT_FALSE(reset(dir_ / "file" / "below"));
}

}  // namespace
}  // namespace vostrel
