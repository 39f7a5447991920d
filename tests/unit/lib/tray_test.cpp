// The tray on the fake backend: the entry that the setup hook registers, what each menu item
// does, and a tray that cannot be built stopping the start-up.
#include "lib/tray.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "build_settings.h"
#include "lib/setup.h"
#include "plugins/deep_link.h"
#include "shell/app_test_support.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"
#include "web/url.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using shell::testing::FakeApp;
using shell::testing::FakeBackend;
using shell::testing::make_context;
using shell::testing::service_origin;

// A folder put first on PATH for the test's life, holding a recording xdg-open (or nothing,
// so that the system opener cannot be started).
class OpenerOnPath {
 public:
  explicit OpenerOnPath(bool with_opener)
      : dir_(fs::temp_directory_path() / ("vostrel-tray-" + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (with_opener) {
      std::ofstream(dir_ / "xdg-open")
          << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (dir_ / "opened").string() << "'\n";
      fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    saved_ = path != nullptr ? path : "";
    // Without the opener, nothing else may provide one either.
    setenv("PATH", with_opener ? (dir_.string() + ":" + saved_).c_str() : dir_.c_str(), 1);
  }
  ~OpenerOnPath() {
    setenv("PATH", saved_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // The first argument the opener got, waiting a little for the detached process.
  std::string opened() const {
    std::string line;
    for (int i = 0; i < 300 && line.empty(); ++i) {
      std::ifstream in(dir_ / "opened");
      std::getline(in, line);
      if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return line;
  }

 private:
  fs::path dir_;
  std::string saved_;
};

// What choosing one menu item did: the window operations asked for after the setup hook, and
// the exit code requested, if any.
struct Choice {
  std::vector<std::string> actions;
  std::optional<int> exit_code;
  int status = -1;  // what the application's run answered
};

enum class Window { kMain, kNone, kRefusing };

// Runs the application with the setup hook and chooses `id` from the tray's menu as the shell
// would deliver it. Without a main window, the configuration's window gets another label and
// opens on its own (the application would end without any window), and the hook makes only
// the tray.
Choice choose(std::string_view id, Window window = Window::kMain) {
  FakeBackend fake;
  if (window == Window::kRefusing) fake.refusing.insert("main");
  context::ApplicationContext context = make_context();
  if (window == Window::kNone) {
    context.configuration.app.windows.at(0).label = "other";
    context.configuration.app.windows.at(0).create = true;
  }
  FakeApp application(fake);
  application.builder.plugin(plugins::deep_link_plugin());
  application.setup(window == Window::kNone ? lib::setup_tray : lib::setup_app);
  Choice choice;
  bool chosen = false;
  fake.while_running = [&](FakeBackend& f, shell::BackendHost&) {
    EXPECT_EQ(f.trays.size(), 1u);
    if (f.trays.empty()) return f.quit(99);
    f.actions.clear();
    f.trays.front().on_item(id);
    chosen = true;
    f.drain();
    choice.actions = f.actions;
    choice.exit_code = f.quit_code;
    f.quit(42);  // the handler returned: the loop would go on
  };
  auto status = application.run(std::move(context));
  EXPECT_TRUE(status.ok());
  if (status.ok()) choice.status = status.value();
  EXPECT_TRUE(chosen) << "the application ran until the item was chosen";
  return choice;
}

TEST(Tray, SetupRegistersTheEntryWithItsThreeItems) {
  FakeBackend fake;
  FakeApp application(fake);
  application.setup(lib::setup_app);
  ASSERT_TRUE(application.run().ok());
  ASSERT_EQ(fake.trays.size(), 1u);
  const shell::TrayOptions& options = fake.trays.front().options;
  EXPECT_EQ(options.id, "vostrel-tray");
  EXPECT_EQ(options.tooltip, "Vostrel");
  const std::vector<std::tuple<std::string, std::string, bool>> expected{
      {"open", "Open Vostrel", true}, {"support", "Support", true}, {"quit", "Quit Vostrel", true}};
  std::vector<std::tuple<std::string, std::string, bool>> items;
  for (const shell::TrayItem& item : options.items)
    items.emplace_back(item.id, item.text, item.enabled);
  EXPECT_EQ(items, expected);
  EXPECT_TRUE(fake.trays.front().on_item);
}

TEST(Tray, SupportPageIsTheHttpsRootOfTheSupportHost) {
  const std::string page = lib::support_page();
  auto parsed = web::Url::parse(page);
  ASSERT_TRUE(parsed.ok()) << page;
  EXPECT_EQ(parsed->href(), page) << "already in its serialised form";
  EXPECT_EQ(parsed->scheme(), "https");
  EXPECT_EQ(parsed->host(), settings::kSupportHost);
  EXPECT_EQ(parsed->port(), std::nullopt);
  EXPECT_EQ(parsed->path(), "/");
  EXPECT_EQ(parsed->query(), std::nullopt);
  EXPECT_EQ(parsed->fragment(), std::nullopt);
}

// Each id on its own run of the application; ids are compared exactly, whole and case-sensitive.
TEST(Tray, MenuItemsById) {
  const std::string home_eval =
      "eval main window.location.href = \"" + service_origin() + "/fr/rooms\"";
  const std::vector<std::string> show_and_focus{"show main", "focus main"};
  struct Row {
    const char* name;
    std::string id;
    Window window;
    std::vector<std::string> actions;
    std::optional<int> exit_code;
  };
  const std::vector<Row> rows{
      {"open loads home and focuses, without showing",
       "open",
       Window::kMain,
       {home_eval, "focus main"},
       std::nullopt},
      {"open with a refused script does not focus", "open", Window::kRefusing, {}, std::nullopt},
      {"open without a main window does nothing", "open", Window::kNone, {}, std::nullopt},
      {"quit requests exit 0 and nothing else", "quit", Window::kMain, {}, 0},
      {"an id in other letter case shows and focuses", "OPEN", Window::kMain, show_and_focus,
       std::nullopt},
      {"a caption is not an id", "Quit Vostrel", Window::kMain, show_and_focus, std::nullopt},
      {"the empty id shows and focuses", "", Window::kMain, show_and_focus, std::nullopt},
      {"another id without a main window does nothing", "other", Window::kNone, {}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Choice choice = choose(row.id, row.window);
    EXPECT_EQ(choice.actions, row.actions);
    EXPECT_EQ(choice.exit_code, row.exit_code);
    EXPECT_EQ(choice.status, row.exit_code.value_or(42));
  }
}

TEST(Tray, SupportOpensTheSupportPageInTheSystemBrowser) {
  OpenerOnPath opener(true);
  Choice choice = choose("support");
  EXPECT_EQ(choice.actions, std::vector<std::string>{});
  EXPECT_EQ(choice.exit_code, std::nullopt);
  EXPECT_EQ(opener.opened(), lib::support_page());
}

TEST(Tray, SupportWithoutASystemOpenerDoesNothingVisible) {
  OpenerOnPath no_opener(false);
  Choice choice = choose("support");
  EXPECT_EQ(choice.actions, std::vector<std::string>{});
  EXPECT_EQ(choice.exit_code, std::nullopt);
  EXPECT_EQ(choice.status, 42) << "the application goes on";
}

// The hook stops at the tray: the main window is open, and the shell's text is the hook's.
TEST(Tray, AFailingTrayEndsTheSetupHookWithTheShellsText) {
  FakeBackend fake;
  fake.tray_failure = "no tray facility";
  FakeApp application(fake);
  std::optional<Result<void>> hook;
  application.setup([&](const shell::AppHandle& app) {
    hook = lib::setup_app(app);
    return Result<void>{};
  });
  ASSERT_TRUE(application.run().ok());
  ASSERT_TRUE(hook.has_value());
  ASSERT_FALSE(hook->ok());
  EXPECT_EQ(hook->error(), "no tray facility");
  EXPECT_TRUE(fake.has_window("main"));
  EXPECT_TRUE(fake.trays.empty());
}

TEST(TrayDeathTest, AFailingTrayAbortsTheStartUpWithTheSetupText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        FakeBackend fake;
        fake.tray_failure = "no tray facility";
        FakeApp application(fake);
        application.setup(lib::setup_app);
        (void)application.run();
      },
      "Failed to setup app: error encountered during setup hook: no tray facility");
}

}  // namespace
}  // namespace vostrel
