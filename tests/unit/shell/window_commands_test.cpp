// The shell's "window", "webview" and "path" families on the fake backend: their answers, which
// window a call is about, the argument texts, and the names they leave to the gate; then the
// families as a page of the main window reaches them through the gate.
#include "shell/window_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/setup.h"
#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/dirs.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"
#include "shell/path_commands.h"

namespace vostrel {
namespace {

using nlohmann::json;
using shell::testing::FakeApp;
using shell::testing::FakeBackend;

// These build the expected answer bodies. A success carries its value under "value" and a failure
// its text under "error". size and point build the shapes the window queries answer with.
json ok(json value) { return json{{"ok", true}, {"value", std::move(value)}}; }
json error(const std::string& text) { return json{{"ok", false}, {"error", text}}; }
json size(int width, int height) { return json{{"width", width}, {"height", height}}; }
json point(int x, int y) { return json{{"x", x}, {"y", y}}; }

using Family = bool (*)(context::InvokedCommand&, const shell::CallSite&,
                        const std::vector<std::string>&);

// handle_path_command needs no window labels, so this adapter drops them to fit the Family
// signature shared by all three handlers. A Family returns false for a command that is not its
// own.
bool path_family(context::InvokedCommand& call, const shell::CallSite& site,
                 const std::vector<std::string>&) {
  return shell::handle_path_command(call, site);
}

// The two monitors sit side by side. The left one covers x from 0 up to 1920 and y up to 1080 at
// scale 1, with a work area starting 32 pixels down. The right one starts at x 1920, is 2560 by
// 1440 and has scale 2.
const shell::MonitorInfo kLeft{"left", {0, 0}, {1920, 1080}, {0, 32}, {1920, 1048}, 1.0};
const shell::MonitorInfo kRight{"right", {1920, 0}, {2560, 1440}, {1920, 0}, {2560, 1400}, 2.0};

// An application with two windows on the fake backend: "main" (the caller, on the left monitor)
// and "settings", which cannot be resized.
class WindowCommands : public ::testing::Test {
 protected:
  // The core gets the test context, no plugins and a fixed key. It is attached to fake_ before the
  // windows are created and detached again in TearDown.
  void SetUp() override {
    core_ = std::make_shared<shell::AppCore>(shell::testing::make_context(),
                                             std::vector<shell::Plugin>{}, nullptr,
                                             shell::ManagedState{}, nullptr, "key");
    core_->attach(fake_);
    shell::WindowOptions main;
    main.label = "main";
    main.title = "Vostrel";
    main.width = 1320;
    main.height = 860;
    ASSERT_TRUE(core_->create_window(std::move(main)).ok());
    shell::WindowOptions settings;
    settings.label = "settings";
    settings.title = "Settings";
    settings.resizable = false;
    settings.decorations = false;
    ASSERT_TRUE(core_->create_window(std::move(settings)).ok());

    // These states, set once the windows exist, are what the queries read. The outer frame adds 4
    // pixels on each side and 32 more on top: 300 - 296 and 142 - 110 give 4 and 32, so 1320 + 8 =
    // 1328 and 860 + 36 = 896. The cursor at x 2000 lies on the right monitor.
    shell::WindowState& state = fake_.states["main"];
    state.inner_position = {300, 142};
    state.outer_position = {296, 110};
    state.outer_size = {1328, 896};
    state.scale_factor = 1.0;
    state.focused = true;
    state.monitor = kLeft;
    fake_.states["settings"].dark_theme = true;
    fake_.states["settings"].scale_factor = 2.0;
    fake_.monitor_list = {kLeft, kRight};
    fake_.cursor = {2000, 40};
  }
  void TearDown() override { core_->detach(); }

  // Runs one call of `family` from the main window; nullopt when the family left it alone.
  std::optional<json> run(Family family, std::string_view plugin, const std::string& command,
                          context::CommandArguments arguments = json::object()) {
    // The key reads "plugin:<plugin>|<command>". For the window plugin, the name begins at 7 with
    // length 6, and the command begins after the bar at 8 + 6 = 14. These are the offsets passed
    // below.
    std::string key = "plugin:" + std::string(plugin) + "|" + command;
    std::vector<json> out;
    auto call = context::InvokedCommand::plugin(key, 7, plugin.size(), 8 + plugin.size(),
                                                command.size(), std::move(arguments),
                                                shell::testing::recording_answer(out), {});
    // Every call comes from the main window with the local origin, so a call without a label is
    // about main.
    shell::CallSite site{core_->handle(), "main", "main", "vostrel-app://localhost"};
    // Both labels are given as the known windows, and get_all_windows answers them in this order.
    const bool handled = family(call, site, {"main", "settings"});
    // A family that declines must leave the answer callback in the call and unused, so the gate
    // can still answer it afterwards.
    if (!handled) {
      EXPECT_TRUE(call.answer) << "a call left to the gate keeps its answer";
      EXPECT_TRUE(out.empty());
      return std::nullopt;
    }
    // A handled call is answered exactly once. With no answer, null is returned so the comparison
    // fails instead of reading an empty vector.
    EXPECT_EQ(out.size(), 1u) << command << " is answered once";
    return out.empty() ? json(nullptr) : out.front();
  }

  struct Case {
    const char* name;
    std::string command;
    json args;
    json expected;
  };
  // An ASSERT on a declined command ends the rest of that list, since that command's later
  // expectations would test nothing.
  void check(Family family, std::string_view plugin, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto got = run(family, plugin, c.command, c.args);
      ASSERT_TRUE(got.has_value()) << c.command << " is one of the family's commands";
      EXPECT_EQ(*got, c.expected);
    }
  }

  // fake_ is declared before core_, so it is destroyed after the core that was attached to it.
  FakeBackend fake_;
  std::shared_ptr<shell::AppCore> core_;
};

// Builds the JSON a monitor is answered with, using camelCase keys and the work area nested as its
// own position and size.
json monitor(const shell::MonitorInfo& m) {
  return json{{"name", m.name},
              {"position", point(m.position.x, m.position.y)},
              {"size", size(m.size.width, m.size.height)},
              {"workArea",
               {{"position", point(m.work_area_position.x, m.work_area_position.y)},
                {"size", size(m.work_area_size.width, m.work_area_size.height)}}},
              {"scaleFactor", m.scale_factor}};
}

// A missing label, a null label or no arguments at all select the caller, main. settings shows the
// per-window answers: scale 2, dark theme, not resizable, undecorated and no known monitor. The
// point (1920, 1439.5) is on the right monitor, since 1920 is its first column and 1439.5 is below
// 1440. The point (100, 1080) is one row past the left monitor's bottom, so it is on none.
TEST_F(WindowCommands, WindowQueriesAnswerTheNamedOrTheCallingWindow) {
  const json other = {{"label", "settings"}};
  check(shell::handle_window_command, "window",
        {
            {"inner size", "inner_size", json::object(), ok(size(1320, 860))},
            {"outer size", "outer_size", json::object(), ok(size(1328, 896))},
            {"inner position", "inner_position", json::object(), ok(point(300, 142))},
            {"outer position", "outer_position", json::object(), ok(point(296, 110))},
            {"title", "title", json::object(), ok("Vostrel")},
            {"title of another window", "title", other, ok("Settings")},
            {"null label: the caller", "title", {{"label", nullptr}}, ok("Vostrel")},
            {"no arguments at all", "title", nullptr, ok("Vostrel")},
            {"scale factor", "scale_factor", other, ok(2.0)},
            {"light theme", "theme", json::object(), ok("light")},
            {"dark theme", "theme", other, ok("dark")},
            {"resizable", "is_resizable", json::object(), ok(true)},
            {"not resizable", "is_resizable", other, ok(false)},
            {"decorated", "is_decorated", json::object(), ok(true)},
            {"undecorated", "is_decorated", other, ok(false)},
            {"focused", "is_focused", json::object(), ok(true)},
            {"not focused", "is_focused", other, ok(false)},
            {"maximized", "is_maximized", json::object(), ok(false)},
            {"visible", "is_visible", json::object(), ok(true)},
            {"always on top", "is_always_on_top", json::object(), ok(false)},
            {"closable", "is_closable", json::object(), ok(true)},
            {"current monitor", "current_monitor", json::object(), ok(monitor(kLeft))},
            {"current monitor unknown", "current_monitor", other, ok(nullptr)},
            {"every window", "get_all_windows", json::object(),
             ok(json::array({"main", "settings"}))},
            {"primary monitor", "primary_monitor", json::object(), ok(monitor(kLeft))},
            {"monitors", "available_monitors", json::object(),
             ok(json::array({monitor(kLeft), monitor(kRight)}))},
            {"cursor", "cursor_position", json::object(), ok(point(2000, 40))},
            {"point on the right monitor",
             "monitor_from_point",
             {{"x", 1920}, {"y", 1439.5}},
             ok(monitor(kRight))},
            {"point on no monitor", "monitor_from_point", {{"x", 100}, {"y", 1080}}, ok(nullptr)},
        });
}

// Argument errors share the form "invalid args `<key>` for command `<command>`: <reason>". An
// unknown label gives window not found even for a screen-wide query such as cursor_position. The
// Android and iOS commands get a fixed explanation whatever their arguments.
TEST_F(WindowCommands, WindowCommandsRejectWhatTheyCannotRead) {
  const std::string android = "activity_name has no meaning on Linux: it names an Android activity";
  check(shell::handle_window_command, "window",
        {
            {"unknown window", "title", {{"label", "nope"}}, error("window not found")},
            {"unknown window for the screen",
             "cursor_position",
             {{"label", "nope"}},
             error("window not found")},
            {"label of another kind",
             "inner_size",
             {{"label", 5}},
             error("invalid args `label` for command `inner_size`: invalid type: integer `5`, "
                   "expected a string")},
            {"point without y",
             "monitor_from_point",
             {{"x", 1}},
             error("invalid args `y` for command `monitor_from_point`: command "
                   "monitor_from_point missing required key y")},
            {"point of another kind",
             "monitor_from_point",
             {{"x", "1"}, {"y", 1}},
             error("invalid args `x` for command `monitor_from_point`: invalid type: string "
                   "\"1\", expected a number")},
            {"android activity", "activity_name", json::object(), error(android)},
            {"ios scene",
             "scene_identifier",
             {{"label", "nope"}},
             error("scene_identifier has no meaning on Linux: it names an iOS scene")},
        });
  // A raw byte body instead of JSON is checked only by prefix. rfind from position 0 can match
  // only at the start, so a result of 0 means the error begins with the expected text.
  auto bytes = run(shell::handle_window_command, "window", "title", context::RawBytes{"abc"});
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ((*bytes)["ok"], false);
  EXPECT_EQ(
      (*bytes)["error"].get<std::string>().rfind("invalid args `label` for command `title`", 0), 0u)
      << *bytes;
}

// The first two toggles flip main to maximized and back. The call for settings, which is not
// resizable, is answered but not acted on. So is the call made after main is marked not
// maximizable. The recorded toggles therefore stay at two, and an unknown label is an error.
TEST_F(WindowCommands, InternalToggleMaximizeActsOnlyOnWindowsThatAllowIt) {
  auto toggle = [&](json args) {
    return run(shell::handle_window_command, "window", "internal_toggle_maximize", args);
  };
  EXPECT_EQ(toggle(json::object()), ok(nullptr));
  EXPECT_EQ(fake_.states["main"].maximized, true);
  EXPECT_EQ(toggle(json::object()), ok(nullptr));
  EXPECT_EQ(fake_.states["main"].maximized, false);
  // Not resizable, or not maximizable: answered, and nothing happens.
  EXPECT_EQ(toggle({{"label", "settings"}}), ok(nullptr));
  fake_.states["main"].maximizable = false;
  EXPECT_EQ(toggle(json::object()), ok(nullptr));
  EXPECT_EQ(fake_.toggled_maximize, (std::vector<std::string>{"main", "main"}));
  EXPECT_EQ(toggle({{"label", "gone"}}), error("window not found"));
}

// settings was created without a size, and its web view is expected at 800 by 600. Devtools
// toggles on both web views are recorded in call order, while the unknown label records nothing.
TEST_F(WindowCommands, WebviewCommands) {
  check(
      shell::handle_webview_command, "webview",
      {
          {"every web view", "get_all_webviews", json::object(),
           ok(json::array({json{{"label", "main"}, {"windowLabel", "main"}},
                           json{{"label", "settings"}, {"windowLabel", "settings"}}}))},
          {"size", "webview_size", json::object(), ok(size(1320, 860))},
          {"size of another", "webview_size", {{"label", "settings"}}, ok(size(800, 600))},
          {"position in its window", "webview_position", json::object(), ok(point(0, 0))},
          {"devtools", "internal_toggle_devtools", json::object(), ok(nullptr)},
          {"devtools of another", "internal_toggle_devtools", {{"label", "settings"}}, ok(nullptr)},
          {"browsing data", "clear_all_browsing_data", json::object(), ok(nullptr)},
          {"unknown web view", "webview_size", {{"label", "nope"}}, error("webview not found")},
          {"unknown web view's devtools",
           "internal_toggle_devtools",
           {{"label", "nope"}},
           error("webview not found")},
      });
  EXPECT_EQ(fake_.toggled_devtools, (std::vector<std::string>{"main", "settings"}));
}

// join collapses "a/b/../c/d.txt" to "a/c/d.txt", restarts at an absolute part and keeps a
// trailing separator. resolve starts from the working directory and drops the trailing separator.
// normalize drops .. above the root, keeps a relative path's leading .., and gives "." for
// nothing. A dot file has no extension, while a trailing dot is one.
TEST_F(WindowCommands, PathCommands) {
  const std::string here = std::filesystem::current_path().string();
  check(path_family, "path",
        {
            {"join", "join", {{"paths", {"a", "b/", "../c", "d.txt"}}}, ok("a/c/d.txt")},
            {"join from the root", "join", {{"paths", {"/usr", "lib"}}}, ok("/usr/lib")},
            {"absolute part starts anew", "join", {{"paths", {"a", "/etc", "x"}}}, ok("/etc/x")},
            {"join keeps a trailing separator", "join", {{"paths", {"a", "b/"}}}, ok("a/b/")},
            {"empty parts", "join", {{"paths", {"", "a", ""}}}, ok("a")},
            {"nothing to join", "join", {{"paths", json::array()}}, ok(".")},
            {"resolve", "resolve", {{"paths", {"x", "../y/"}}}, ok(here + "/y")},
            {"resolve an absolute path", "resolve", {{"paths", {"/a/b", ".."}}}, ok("/a")},
            {"resolve nothing", "resolve", {{"paths", json::array()}}, ok(here)},
            {"normalize", "normalize", {{"path", "/a//b/./c/../d"}}, ok("/a/b/d")},
            {"normalize above the root", "normalize", {{"path", "/../a"}}, ok("/a")},
            {"normalize keeps leading ..", "normalize", {{"path", "../../a/.."}}, ok("../..")},
            {"normalize to nothing", "normalize", {{"path", "a/.."}}, ok(".")},
            {"normalize the empty path", "normalize", {{"path", ""}}, ok(".")},
            {"normalize the root", "normalize", {{"path", "//"}}, ok("/")},
            {"basename", "basename", {{"path", "/a/b.tar.gz"}}, ok("b.tar.gz")},
            {"basename without ext",
             "basename",
             {{"path", "/a/b.tar.gz"}, {"ext", ".gz"}},
             ok("b.tar")},
            {"basename equal to ext", "basename", {{"path", "/a/.gz"}, {"ext", ".gz"}}, ok(".gz")},
            {"basename of a folder", "basename", {{"path", "a/b//"}}, ok("b")},
            {"basename of the root", "basename", {{"path", "/"}}, ok("")},
            {"dirname", "dirname", {{"path", "/a/b/c"}}, ok("/a/b")},
            {"dirname of a folder", "dirname", {{"path", "/a/b//"}}, ok("/a")},
            {"dirname of a name", "dirname", {{"path", "file"}}, ok(".")},
            {"dirname at the root", "dirname", {{"path", "/a"}}, ok("/")},
            {"dirname of the root", "dirname", {{"path", "/"}}, ok("/")},
            {"extname", "extname", {{"path", "a/b.tar.gz"}}, ok(".gz")},
            {"extname of a dot file", "extname", {{"path", "/home/.bashrc"}}, ok("")},
            {"extname of a trailing dot", "extname", {{"path", "a."}}, ok(".")},
            {"extname of a folder", "extname", {{"path", "a.d/"}}, ok(".d")},
            {"extname of none", "extname", {{"path", "a.d/b"}}, ok("")},
            {"extname of ..", "extname", {{"path", ".."}}, ok("")},
            {"absolute", "is_absolute", {{"path", "/a"}}, ok(true)},
            {"relative", "is_absolute", {{"path", "a/b"}}, ok(false)},
            {"paths missing", "join", json::object(),
             error("invalid args `paths` for command `join`: command join missing required key "
                   "paths")},
            {"paths of another kind",
             "resolve",
             {{"paths", "a/b"}},
             error("invalid args `paths` for command `resolve`: invalid type: string \"a/b\", "
                   "expected a sequence")},
            {"a part of another kind",
             "join",
             {{"paths", {"a", 3}}},
             error("invalid args `paths` for command `join`: invalid type: integer `3`, expected "
                   "a string")},
            {"path missing", "dirname", json::object(),
             error("invalid args `path` for command `dirname`: command dirname missing required "
                   "key path")},
            {"ext of another kind",
             "basename",
             {{"path", "a"}, {"ext", true}},
             error("invalid args `ext` for command `basename`: invalid type: boolean `true`, "
                   "expected a string")},
        });
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  // The previous value, or its absence, is saved before the change so the destructor can restore
  // it.
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::unsetenv(name);
  }
  // Restores in reverse order. When one name was changed twice, the value saved first, from before
  // the test, is written last and wins.
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(WindowCommands, ResolveDirectoryNamesTheDesktopsFolders) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("window-commands-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "config");
  {
    std::ofstream dirs(root / "config" / "user-dirs.dirs");
    dirs << "# written by xdg-user-dirs-update\n"
         << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
         << "XDG_DOWNLOAD_DIR=\"$HOME\"\n"
         << "XDG_MUSIC_DIR=\"/srv/music\"\n";
  }
  ScopedEnvironment env;
  env.set("HOME", (root / "home").string());
  env.set("XDG_CONFIG_HOME", (root / "config").string());
  env.set("XDG_DATA_HOME", (root / "data").string());
  env.unset("XDG_CACHE_HOME");
  env.set("XDG_RUNTIME_DIR", "relative/is/ignored");
  env.unset("TMPDIR");
  const std::string home = (root / "home").string();
  // The app's folders end with the configured identifier, and the log folder is the app data
  // folder plus /logs.
  const std::string identifier = core_->context().configuration.identifier;
  auto dir = [](json directory) { return json{{"directory", std::move(directory)}}; };
  // Names are matched case for case, so "appdata" is refused. A number may stand in for a name, as
  // 14 does for AppData here, while 24 is beyond the accepted numbers.
  check(path_family, "path",
        {
            {"app data by name", "resolve_directory", dir("AppData"),
             ok((root / "data").string() + "/" + identifier)},
            {"app data by number", "resolve_directory", dir(14),
             ok((root / "data").string() + "/" + identifier)},
            {"app config", "resolve_directory", dir("AppConfig"),
             ok((root / "config").string() + "/" + identifier)},
            {"cache in the home folder", "resolve_directory", dir("AppCache"),
             ok(home + "/.cache/" + identifier)},
            {"app log", "resolve_directory", dir(17),
             ok((root / "data").string() + "/" + identifier + "/logs")},
            {"home", "resolve_directory", dir("Home"), ok(home)},
            {"desktop from user-dirs", "resolve_directory", dir("Desktop"), ok(home + "/Bureau")},
            {"download is the home folder", "resolve_directory", dir("Download"), ok(home)},
            {"music elsewhere", "resolve_directory", dir(1), ok("/srv/music")},
            {"documents by the usual name", "resolve_directory", dir("Document"),
             ok(home + "/Documents")},
            {"temp", "resolve_directory", dir("Temp"), ok("/tmp")},
            {"with a path",
             "resolve_directory",
             {{"directory", "Home"}, {"path", "a/../b.txt"}},
             ok(home + "/b.txt")},
            {"runtime folder unknown", "resolve_directory", dir("Runtime"), error("unknown path")},
            {"unknown name", "resolve_directory", dir("appdata"),
             error("invalid args `directory` for command `resolve_directory`: unknown directory "
                   "string \"appdata\"")},
            {"number out of range", "resolve_directory", dir(24),
             error("invalid args `directory` for command `resolve_directory`: unknown directory "
                   "integer `24`")},
            {"directory of another kind", "resolve_directory", dir(json::array()),
             error("invalid args `directory` for command `resolve_directory`: invalid type: "
                   "sequence, expected a directory name or number")},
            {"directory missing", "resolve_directory", json::object(),
             error("invalid args `directory` for command `resolve_directory`: command "
                   "resolve_directory missing required key directory")},
        });
  // Removes the temporary tree. The variables are restored afterwards, when env leaves scope.
  std::filesystem::remove_all(root);
}

// A family declines names it does not own, and the match is exact. So "Title", the empty name, and
// another family's command, such as get_all_webviews for window, are all declined. None of these
// calls toggles maximize.
TEST_F(WindowCommands, OtherNamesAreLeftToTheGate) {
  struct Names {
    Family handler;
    std::string_view plugin;
    std::vector<std::string> names;
  };
  const std::vector<Names> families = {
      {shell::handle_window_command,
       "window",
       {"set_title", "toggle_maximize", "maximize", "close", "Title", "", "get_all_webviews"}},
      {shell::handle_webview_command,
       "webview",
       {"print", "create_webview", "set_webview_zoom", "webview_close", "title"}},
      {path_family, "path", {"exists", "Join", "sep", "resolve_directories", "title"}},
  };
  for (const auto& family : families) {
    for (const auto& name : family.names) {
      SCOPED_TRACE(std::string(family.plugin) + "|" + name);
      EXPECT_FALSE(run(family.handler, family.plugin, name).has_value());
    }
  }
  EXPECT_TRUE(fake_.toggled_maximize.empty());
}

// The families as the shell registers them, reached by a page of the service in the main window
// through the gate and the built-in access table.
TEST(WindowCommandsThroughTheGate, AnswerPagesOfTheMainWindow) {
  struct Case {
    const char* name;
    std::string command;
    std::string args;
    json expected;
  };
  // Order matters here: the maximize toggle comes before is_maximized, which then answers true.
  // Only the main window exists, so the lists name main alone. Menu, tray, image and resources
  // calls pass the access table but no handler answers them. set_title is refused by the table
  // itself.
  const std::vector<Case> cases = {
      {"inner size", "plugin:window|inner_size", "{}", ok(size(1320, 860))},
      {"title", "plugin:window|title", "{}", ok("Vostrel")},
      {"resizable", "plugin:window|is_resizable", "{}", ok(true)},
      {"windows", "plugin:window|get_all_windows", "{}", ok(json::array({"main"}))},
      {"web views", "plugin:webview|get_all_webviews", "{}",
       ok(json::array({json{{"label", "main"}, {"windowLabel", "main"}}}))},
      {"join", "plugin:path|join", R"({"paths":["a","b"]})", ok("a/b")},
      {"maximize", "plugin:window|internal_toggle_maximize", "{}", ok(nullptr)},
      {"maximized", "plugin:window|is_maximized", "{}", ok(true)},
      {"menu: admitted, nothing answers", "plugin:menu|new", "{}", error("Command new not found")},
      {"tray: admitted, nothing answers", "plugin:tray|new", "{}", error("Command new not found")},
      {"image", "plugin:image|size", "{}", error("Command size not found")},
      {"resources", "plugin:resources|close", "{}", error("Command close not found")},
      {"setter: refused", "plugin:window|set_title", R"({"title":"x"})",
       error("Command plugin:window|set_title not allowed by ACL")},
  };

  FakeBackend fake;
  FakeApp application(fake);
  application.setup(lib::setup_app);
  const shell::AppHandle& app = application.app;
  std::vector<shell::testing::Answer> answers;
  fake.while_running = [&](FakeBackend& f, shell::BackendHost& host) {
    for (const auto& c : cases) {
      const auto request = shell::testing::page_call(shell::testing::service_origin(),
                                                     app.core().invoke_key(), c.command, c.args);
      // Every one of these is answered at once, on the main thread.
      host.on_page_call(request.view(),
                        [&](shell::testing::Answer answer) { answers.push_back(answer); });
    }
    f.quit(0);
  };
  // The run must succeed. Every call is answered synchronously, so there is one answer per case,
  // in case order.
  ASSERT_TRUE(application.run().ok());
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(shell::testing::body(answers[i]), cases[i].expected);
  }
  // Only the one toggle from the pages reached the backend.
  EXPECT_EQ(fake.toggled_maximize, (std::vector<std::string>{"main"}));
}

}  // namespace
}  // namespace vostrel
