// The shell's "app" plug-in through the real gate and the built-in access table, its icon
// answer, and the opener's open_url as an asynchronous command on the runtime.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "context/application_context.h"
#include "context/asset_table.h"
#include "context/embedded_data.h"
#include "lib/oauth_browser.h"
#include "lib/setup.h"
#include "plugins/opener.h"
#include "shell/app.h"
#include "shell/app_commands.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"
#include "shell/ipc.h"
#include "web/base64.h"
#include "web/semver.h"

namespace vostrel {
namespace {

using shell::BackendHost;
using shell::testing::Answer;
using shell::testing::body;
using shell::testing::FakeApp;
using shell::testing::FakeBackend;
using shell::testing::make_context;
using shell::testing::page_call;
using shell::testing::service_origin;

// Every answer the shell sends back for the calls of one run, with the thread that sent it.
struct Answers {
  // Guards both vectors, which the send loop and the answering threads share.
  std::mutex mutex;
  std::condition_variable arrived;
  // One entry per sent call, at the index that send returns. An entry holding more than one answer
  // means the call was answered more than once.
  std::vector<std::vector<Answer>> per_call;
  // Matches per_call by index and holds the thread that delivered the latest answer.
  std::vector<std::thread::id> threads;
};

// Sends one page call as the engine would; the answers are recorded under its index.
std::size_t send(BackendHost& host, const std::shared_ptr<Answers>& answers,
                 const std::string& origin, const std::string& key, const std::string& command,
                 const std::string& args) {
  const shell::testing::PageCallText request = page_call(origin, key, command, args);
  std::size_t index;
  {
    std::lock_guard lock(answers->mutex);
    index = answers->per_call.size();
    answers->per_call.emplace_back();
    answers->threads.emplace_back();
  }
  // The callback holds its own shared_ptr to the record, so the record stays alive for answers
  // that arrive after send has returned.
  host.on_page_call(request.view(), [answers, index](Answer response) {
    std::lock_guard lock(answers->mutex);
    answers->per_call[index].push_back(std::move(response));
    answers->threads[index] = std::this_thread::get_id();
    answers->arrived.notify_all();
  });
  return index;
}

// Waits until every call sent so far has an answer (or ten seconds have passed).
void await_all(FakeBackend& fake, Answers& answers) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Used as the wait predicate, so it is only evaluated while the mutex is held.
  auto all_answered = [&] {
    for (const auto& got : answers.per_call)
      if (got.empty()) return false;
    return true;
  };
  for (;;) {
    // The answer callbacks take the same mutex, so draining the main-thread queue happens while
    // the mutex is released.
    fake.drain();
    std::unique_lock lock(answers.mutex);
    // Each round waits at most 5 ms before draining again. The function returns once every call is
    // answered or the deadline has passed, and any unanswered call is left for the callers'
    // assertions to report.
    if (answers.arrived.wait_for(lock, std::chrono::milliseconds(5), all_answered) ||
        std::chrono::steady_clock::now() > deadline) {
      return;
    }
  }
}

// The service origin and the local start page may ask for version and name. The icon and hide
// commands are granted to no page. identifier passes the access table but the shell has no handler
// for it. An unknown origin is refused.
TEST(AppPlugin, AnswersThroughTheGate) {
  struct Case {
    const char* name;
    std::string origin;
    std::string command;  // as the page names it
    nlohmann::json expected;
  };
  // The origin of the application's own start page, the second origin granted version.
  const std::string local = "vostrel-app://localhost";
  auto ok = [](nlohmann::json value) { return nlohmann::json{{"ok", true}, {"value", value}}; };
  auto error = [](std::string text) { return nlohmann::json{{"ok", false}, {"error", text}}; };
  const std::vector<Case> cases = {
      {"version from the service", service_origin(), "plugin:app|version", ok("0.2.2")},
      {"name from the service", service_origin(), "plugin:app|name", ok("Vostrel")},
      {"version from the start page", local, "plugin:app|version", ok("0.2.2")},
      {"shell version", service_origin(), "plugin:app|shell_version",
       ok(std::string(shell::shell_version()))},
      {"icon: granted to no page", service_origin(), "plugin:app|default_window_icon",
       error("Command plugin:app|default_window_icon not allowed by ACL")},
      {"hide: granted to no page", service_origin(), "plugin:app|app_hide",
       error("Command plugin:app|app_hide not allowed by ACL")},
      {"admitted, not answered by the shell", service_origin(), "plugin:app|identifier",
       error("Command identifier not found")},
      {"version from another origin", "https://elsewhere.example", "plugin:app|version",
       error("Command plugin:app|version not allowed by ACL")},
  };

  FakeBackend fake;
  FakeApp application(fake);
  application.builder.plugin(plugins::opener_plugin());
  application.setup(lib::setup_app);
  const shell::AppHandle& app = application.app;
  auto answers = std::make_shared<Answers>();
  // Every case is sent before any answer is awaited, and quitting afterwards lets
  // application.run() return.
  fake.while_running = [&](FakeBackend& f, BackendHost& host) {
    for (const auto& c : cases) {
      send(host, answers, c.origin, app.core().invoke_key(), c.command, "{}");
    }
    await_all(f, *answers);
    f.quit(0);
  };
  ASSERT_TRUE(application.run().ok());

  ASSERT_EQ(answers->per_call.size(), cases.size());
  // Answers are checked by send index, so they line up with cases whatever order they arrived in.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(answers->per_call[i].size(), 1u);
    EXPECT_EQ(body(answers->per_call[i][0]), cases[i].expected);
  }
  // The shell's version is the project's, a plain release version.
  auto parsed = web::parse_semver(shell::shell_version());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_TRUE(parsed->pre_release.empty());
}

// Builds a plugin call for `name` with an empty object as arguments and an answer appended to
// `out`, so handle_app_command can be called directly without the gate.
context::InvokedCommand app_call(const std::string& name, std::vector<nlohmann::json>& out) {
  std::string key = "plugin:app|" + name;
  return context::InvokedCommand::plugin(key, 7, 3, 11, name.size(), nlohmann::json::object(),
                                         shell::testing::recording_answer(out), {});
}

TEST(AppPlugin, DefaultWindowIconForACallerThatMayAsk) {
  const context::ApplicationContext context = make_context();
  std::vector<nlohmann::json> out;
  auto call = app_call("default_window_icon", out);
  // Called directly, the handler does answer default_window_icon, even though the gate refuses it
  // to every page.
  ASSERT_TRUE(shell::handle_app_command(call, context));
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0]["ok"], true);
  const nlohmann::json& record = out[0]["value"];
  EXPECT_EQ(record["width"], 512);
  EXPECT_EQ(record["height"], 512);
  auto rgba = web::base64_decode(record["rgba"].get<std::string>());
  ASSERT_TRUE(rgba.ok());
  // 512 × 512 pixels × 4 bytes of RGBA = 1048576 bytes.
  ASSERT_EQ(rgba->size(), 1048576u);
  auto pixels = context.default_window_icon->pixels();
  // The decoded bytes match the context's icon byte for byte.
  EXPECT_TRUE(std::equal(rgba->begin(), rgba->end(), pixels.begin(), pixels.end()));
  // The rounded corners are fully transparent: four zero bytes.
  EXPECT_EQ((std::vector<std::uint8_t>(rgba->begin(), rgba->begin() + 4)),
            (std::vector<std::uint8_t>{0, 0, 0, 0}));

  // No icon, or one whose bytes do not fit its size: null.
  context::IconImage odd{std::vector<std::uint8_t>(12), 2, 2};
  // icon_record gives null when there is no icon, and for a 2 × 2 icon holding 12 bytes where 2 ×
  // 2 × 4 = 16 are needed.
  EXPECT_EQ(shell::icon_record(std::nullopt), nullptr);
  EXPECT_EQ(shell::icon_record(odd), nullptr);
}

TEST(AppPlugin, OtherCommandsAreLeftToTheGate) {
  const context::ApplicationContext context = make_context();
  // A wrong-case name and an empty name are declined like the unhandled ones.
  for (const char* name : {"identifier", "bundle_type", "app_show", "Version", ""}) {
    SCOPED_TRACE(name);
    std::vector<nlohmann::json> out;
    auto call = app_call(name, out);
    // A false result means the call was not handled, and its answer callback is left in place for
    // the gate to use.
    EXPECT_FALSE(shell::handle_app_command(call, context));
    EXPECT_TRUE(call.answer);  // untouched, so the gate can answer it
    EXPECT_TRUE(out.empty());
  }
}

// open_url runs on the runtime: each call is answered exactly once, from a worker thread, with
// the scope's decision.
TEST(OpenerPlugin, OpenUrlRunsOnTheRuntimeAndAnswersOnce) {
  namespace fs = std::filesystem;
  // The directory is named by process id so that parallel test processes do not collide.
  fs::path dir = fs::temp_directory_path() / ("vostrel-async-open-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '"
                                  << (dir / "opened").string() << "'\n";
  // owner_all makes the script executable by its owner.
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  // An unset PATH is saved as an empty string, and that empty string is what gets restored later.
  std::string saved = old_path != nullptr ? old_path : "";
  setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);

  struct Case {
    const char* name;
    std::string args;
    nlohmann::json expected;
  };
  auto error = [](std::string text) { return nlohmann::json{{"ok", false}, {"error", text}}; };
  // Only the lowercase https and mailto URLs are opened. A capital scheme, a file URL and a named
  // program are refused with the URL quoted in the text, and a missing url fails at argument
  // parsing.
  const std::vector<Case> cases = {
      {"https", R"({"url":"https://example.com/async"})", {{"ok", true}, {"value", nullptr}}},
      {"mailto", R"({"url":"mailto:a@example.com"})", {{"ok", true}, {"value", nullptr}}},
      {"capital scheme", R"({"url":"HTTPS://example.com/"})",
       error("Not allowed to open url HTTPS://example.com/")},
      {"file", R"({"url":"file:///etc/passwd"})",
       error("Not allowed to open url file:///etc/passwd")},
      {"with a program", R"({"url":"https://example.com/","with":"firefox"})",
       error("Not allowed to open url https://example.com/ with firefox")},
      {"no url", "{}",
       error("invalid args `url` for command `open_url`: command open_url missing required key "
             "url")},
  };

  FakeBackend fake;
  FakeApp application(fake);
  application.builder.plugin(plugins::opener_plugin());
  application.setup(lib::setup_app);
  const shell::AppHandle& app = application.app;
  auto answers = std::make_shared<Answers>();
  std::thread::id main_thread;
  fake.while_running = [&](FakeBackend& f, BackendHost& host) {
    main_thread = std::this_thread::get_id();
    for (const auto& c : cases) {
      send(host, answers, service_origin(), app.core().invoke_key(), "plugin:opener|open_url",
           c.args);
    }
    await_all(f, *answers);
    f.quit(0);
  };
  ASSERT_TRUE(application.run().ok());

  // The run is over and the runtime joined: no answer can still come.
  ASSERT_EQ(answers->per_call.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(answers->per_call[i].size(), 1u);
    EXPECT_EQ(body(answers->per_call[i][0]), cases[i].expected);
    // Every call is answered off the main thread, refusals included.
    EXPECT_NE(answers->threads[i], main_thread);
  }

  std::vector<std::string> opened;
  // The file is polled for up to 500 × 10 ms (five seconds) for two lines, rather than read once.
  // Only the two admitted URLs may appear in it.
  for (int i = 0; i < 500 && opened.size() < 2; ++i) {
    opened.clear();
    std::ifstream in(dir / "opened");
    for (std::string line; std::getline(in, line);) opened.push_back(line);
    if (opened.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::sort(opened.begin(), opened.end());  // the two calls run side by side
  EXPECT_EQ(opened,
            (std::vector<std::string>{"https://example.com/async", "mailto:a@example.com"}));
  // PATH is put back to the saved value and the script's directory is removed.
  setenv("PATH", saved.c_str(), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vostrel
