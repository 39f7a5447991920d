// The dialog plug-in on the fake backend, through the real gate and the built-in access table:
// how its commands read their arguments, what they show and answer, and the blocking file pick
// that a worker thread waits on.
#include "plugins/dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/main_window.h"
#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_backend.h"

namespace vostrel {
namespace {

using nlohmann::json;
using shell::BackendHost;
using shell::FileDialogOptions;
using shell::MessageBox;
using shell::testing::Answer;
using shell::testing::body;
using shell::testing::FakeBackend;
using shell::testing::forward_to;
using shell::testing::make_context;
using shell::testing::service_origin;

// What the fake was asked to show, as JSON, so that a table can name it.
json shown(const MessageBox& box) {
  // Indexed by the enum's value, so this order must follow the declaration order of the kinds (0
  // info, 1 warning, 2 error).
  const char* kinds[] = {"info", "warning", "error"};
  return {{"title", box.title},
          {"message", box.message},
          {"kind", kinds[static_cast<int>(box.kind)]},
          {"okLabel", box.ok_label}};
}
// Uses the keys the page passes, with null for an absent default path, so an expected entry can be
// written in the same words as the call's arguments.
json shown(const FileDialogOptions& options) {
  json filters = json::array();
  for (const auto& filter : options.filters) {
    filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
  }
  return {{"mode", options.mode == FileDialogOptions::Mode::kOpen ? "open" : "save"},
          {"title", options.title},
          {"defaultPath", options.default_path ? json(*options.default_path) : json(nullptr)},
          {"filters", filters},
          {"multiple", options.multiple},
          {"directory", options.directory},
          {"canCreateDirectories", options.can_create_directories}};
}

// The application with the dialog plug-in and its main window, on the fake backend; `body`
// runs once the loop is ready, as the engine would, and the loop ends after it.
class DialogPluginTest : public ::testing::Test {
 protected:
  // The setup keeps the handle for send and creates the main window, so the page's dialogs have
  // "main" as their parent. The scenario runs on the loop, and the loop quits right after it.
  void run(const std::function<void()>& scenario) {
    shell::Builder builder;
    builder.plugin(plugins::dialog_plugin());
    builder.setup([this](const shell::AppHandle& handle) {
      app_ = handle;
      return lib::create_main_window(handle);
    });
    fake_.while_running = [&](FakeBackend& fake, BackendHost& host) {
      host_ = &host;
      scenario();
      fake.quit(0);
    };
    // forward_to hands the fake to the builder; on failure the status's error is printed with the
    // assertion.
    auto status = builder.run(make_context(), forward_to(fake_));
    ASSERT_TRUE(status.ok()) << status.error();
  }

  // One call from the service's page in the main window; its answers are kept under the
  // returned index (nothing yet while a dialog is open).
  std::size_t send(const std::string& command, const std::string& args, bool bytes = false) {
    // Uses the invoke key from the running core, so the call needs app_, which setup sets before
    // the scenario runs.
    auto request = shell::testing::page_call(service_origin(), app_.core().invoke_key(),
                                             "plugin:dialog|" + command, args);
    // Marks the arguments as a raw bytes payload rather than JSON text.
    request.bytes = bytes;
    // The slot is made before on_page_call, because a rejection is answered inside that call. The
    // callback stores an index, not a reference, because later sends grow the vector and may move
    // its elements.
    std::size_t index = answers_.size();
    answers_.emplace_back();
    host_->on_page_call(request.view(),
                        [this, index](Answer answer) { answers_[index].push_back(answer); });
    return index;
  }
  // The one answer of a call, as the page reads it; null while there is none.
  json answer_of(std::size_t index) {
    // A call answered twice fails here, while still returning the first answer.
    EXPECT_LE(answers_[index].size(), 1u) << "answered once";
    return answers_[index].empty() ? json(nullptr) : body(answers_[index].front());
  }

  // Declared first, so it outlives the backend: dialogs still open when the test ends answer
  // their calls (with nothing) as the backend lets them go.
  std::vector<std::vector<Answer>> answers_;
  // Declared after answers_, so it is destroyed first and its open dialogs can still push into
  // answers_ as they go.
  FakeBackend fake_;
  shell::AppHandle app_;
  // Valid only while a scenario runs inside while_running.
  BackendHost* host_ = nullptr;
};

// The envelopes the page receives for success and failure, written out for the expected answers.
json resolved(json value) { return {{"ok", true}, {"value", std::move(value)}}; }
json rejected(std::string text) { return {{"ok", false}, {"error", std::move(text)}}; }

TEST_F(DialogPluginTest, ReadsEachCommandsArgumentsBeforeShowingAnything) {
  struct Case {
    const char* name;
    std::string command, args;
    json expected;  // {"shown": what the backend got} or {"error": the page's rejection}
    bool bytes = false;
  };
  // The defaults for open when no option is given: empty title, no default path, no filters,
  // single file, not a folder, and folders may be created. update replaces only the keys a case
  // names.
  auto open_with = [](json changes) {
    json options = {{"mode", "open"},
                    {"title", ""},
                    {"defaultPath", nullptr},
                    {"filters", json::array()},
                    {"multiple", false},
                    {"directory", false},
                    {"canCreateDirectories", true}};
    if (changes.is_object()) options.update(changes);
    return json{{"shown", options}};
  };
  // Same defaults with the mode changed. Multiple and directory stay false, which the "save with a
  // proposed name" case relies on: it sends both as true and expects both false.
  auto save_with = [&](json changes) {
    json shown = open_with(std::move(changes));
    shown["shown"]["mode"] = "save";
    return shown;
  };
  // The page's rejection text names the offending key and command, e.g. error("kind", "message",
  // …) gives "invalid args `kind` for command `message`: …".
  auto error = [](std::string key, std::string command, std::string reason) {
    return json{{"error", "invalid args `" + key + "` for command `" + command + "`: " + reason}};
  };
  // Other rules shown by the cases: null reads as absent, and unknown keys are ignored. Non-object
  // arguments read as "{}", so for message the required key is missing, while open gets its
  // defaults. An empty default path counts as none. Extensions are taken as given ("JPG",
  // "tar.gz", "*"), but ".png", "*.png", "a/b" and "" are refused. A bytes payload is refused at
  // the first key read: message for message, title for open.
  const std::vector<Case> cases = {
      {"message alone",
       "message",
       R"({"message":"Bonjour"})",
       {{"shown", {{"title", ""}, {"message", "Bonjour"}, {"kind", "info"}, {"okLabel", ""}}}}},
      {"message with everything",
       "message",
       R"({"message":"Attention","title":"Vostrel","kind":"warning","okLabel":"Compris"})",
       {{"shown",
         {{"title", "Vostrel"},
          {"message", "Attention"},
          {"kind", "warning"},
          {"okLabel", "Compris"}}}}},
      {"message: null reads as absent",
       "message",
       R"({"message":"","title":null,"kind":null,"okLabel":null})",
       {{"shown", {{"title", ""}, {"message", ""}, {"kind", "info"}, {"okLabel", ""}}}}},
      {"message: error kind",
       "message",
       R"({"message":"x","kind":"error"})",
       {{"shown", {{"title", ""}, {"message", "x"}, {"kind", "error"}, {"okLabel", ""}}}}},
      {"message missing", "message", R"({"title":"t"})",
       error("message", "message", "command message missing required key message")},
      {"message not a text", "message", R"({"message":5})",
       error("message", "message", "invalid type: integer `5`, expected a string")},
      {"message: arguments not an object", "message", "[]",
       error("message", "message", "command message missing required key message")},
      {"message: raw bytes", "message", "abc",
       error("message", "message",
             "command message expected a value for key message but the IPC call used a bytes "
             "payload"),
       true},
      {"unknown kind", "message", R"({"message":"x","kind":"question"})",
       error("kind", "message",
             "unknown variant `question`, expected one of `info`, `warning`, `error`")},
      {"kind not a text", "message", R"({"message":"x","kind":true})",
       error("kind", "message", "invalid type: boolean `true`, expected a string")},
      {"title not a text", "message", R"({"message":"x","title":["a"]})",
       error("title", "message", "invalid type: sequence, expected a string")},

      {"open with no options", "open", "{}", open_with({})},
      {"open: arguments not an object", "open", "null", open_with({})},
      {"open with everything", "open",
       R"({"title":"Choisir","defaultPath":"/tmp","multiple":true,"directory":true,
           "canCreateDirectories":false,"unknown":1,
           "filters":[{"name":"Images","extensions":["png","JPG","tar.gz","*"]},
                      {"name":"","extensions":[]}]})",
       open_with({{"title", "Choisir"},
                  {"defaultPath", "/tmp"},
                  {"multiple", true},
                  {"directory", true},
                  {"canCreateDirectories", false},
                  {"filters",
                   {{{"name", "Images"}, {"extensions", {"png", "JPG", "tar.gz", "*"}}},
                    {{"name", ""}, {"extensions", json::array()}}}}})},
      {"open: an empty default path is none", "open", R"({"defaultPath":""})", open_with({})},
      {"open: multiple not a boolean", "open", R"({"multiple":"yes"})",
       error("multiple", "open", "invalid type: string \"yes\", expected a boolean")},
      {"open: directory not a boolean", "open", R"({"directory":1})",
       error("directory", "open", "invalid type: integer `1`, expected a boolean")},
      {"open: filters not a list", "open", R"({"filters":{"name":"a"}})",
       error("filters", "open", "invalid type: map, expected a sequence")},
      {"open: a filter not an object", "open", R"({"filters":["png"]})",
       error("filters", "open", "invalid type: string \"png\", expected a map")},
      {"open: a filter without a name", "open", R"({"filters":[{"extensions":["png"]}]})",
       error("filters", "open", "missing field `name`")},
      {"open: a filter without extensions", "open", R"({"filters":[{"name":"a"}]})",
       error("filters", "open", "missing field `extensions`")},
      {"open: extensions not a list", "open", R"({"filters":[{"name":"a","extensions":"png"}]})",
       error("filters", "open", "invalid type: string \"png\", expected a sequence")},
      {"open: an extension not a text", "open", R"({"filters":[{"name":"a","extensions":[1]}]})",
       error("filters", "open", "invalid type: integer `1`, expected a string")},
      {"open: a pattern for an extension", "open",
       R"({"filters":[{"name":"a","extensions":["png","*.png"]}]})",
       error("filters", "open",
             "invalid value: string \"*.png\", expected a file extension without its dot, such "
             "as \"png\"")},
      {"open: an extension with its dot", "open",
       R"({"filters":[{"name":"a","extensions":[".png"]}]})",
       error("filters", "open",
             "invalid value: string \".png\", expected a file extension without its dot, such "
             "as \"png\"")},
      {"open: an extension with a separator", "open",
       R"({"filters":[{"name":"a","extensions":["a/b"]}]})",
       error("filters", "open",
             "invalid value: string \"a/b\", expected a file extension without its dot, such "
             "as \"png\"")},
      {"open: an empty extension", "open", R"({"filters":[{"name":"a","extensions":[""]}]})",
       error("filters", "open",
             "invalid value: string \"\", expected a file extension without its dot, such as "
             "\"png\"")},
      {"open: a default path with NUL", "open", R"({"defaultPath":"/tmp/a\u0000b"})",
       error("defaultPath", "open",
             "invalid value: string \"/tmp/a\\u0000b\", expected a path without NUL characters")},
      {"open: default path not a text", "open", R"({"defaultPath":false})",
       error("defaultPath", "open", "invalid type: boolean `false`, expected a string")},
      {"open: raw bytes", "open", "abc",
       error("title", "open",
             "command open expected a value for key title but the IPC call used a bytes payload"),
       true},

      {"save with a proposed name", "save",
       R"({"title":"Exporter","defaultPath":"/tmp/rapport.csv","canCreateDirectories":false,
           "filters":[{"name":"CSV","extensions":["csv"]}],"multiple":true,"directory":true})",
       save_with({{"title", "Exporter"},
                  {"defaultPath", "/tmp/rapport.csv"},
                  {"canCreateDirectories", false},
                  {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}})},
      {"save: null reads as absent", "save",
       R"({"title":null,"defaultPath":null,"filters":null,"canCreateDirectories":null})",
       save_with({})},
      {"save: title not a text", "save", R"({"title":{}})",
       error("title", "save", "invalid type: map, expected a string")},
  };

  run([&] {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.name);
      // The counts are taken before each send, so the checks see only what this call showed.
      const std::size_t messages = fake_.messages.size(), dialogs = fake_.file_dialogs.size();
      const std::size_t call = send(c.command, c.args, c.bytes);
      // A rejected call is answered at once and opens no dialog.
      if (c.expected.contains("error")) {
        EXPECT_EQ(answer_of(call), rejected(c.expected["error"]));
        EXPECT_EQ(fake_.messages.size(), messages) << "nothing is shown";
        EXPECT_EQ(fake_.file_dialogs.size(), dialogs) << "nothing is shown";
        continue;
      }
      // A shown dialog is left open, so its call has no answer yet; the fake answers these only as
      // it is destroyed.
      EXPECT_TRUE(answers_[call].empty()) << "no answer while the dialog is open";
      if (c.command == "message") {
        ASSERT_EQ(fake_.messages.size(), messages + 1);
        // The dialog is parented to the window of the page that called.
        EXPECT_EQ(fake_.messages.back().parent, "main");
        EXPECT_EQ(shown(fake_.messages.back().box), c.expected["shown"]);
      } else {
        ASSERT_EQ(fake_.file_dialogs.size(), dialogs + 1);
        EXPECT_EQ(fake_.file_dialogs.back().parent, "main");
        EXPECT_EQ(shown(fake_.file_dialogs.back().options), c.expected["shown"]);
      }
    }
  });
}

// Each call is answered only when its dialog closes or is answered.
TEST_F(DialogPluginTest, AnswersOnceTheUserHasAnswered) {
  using Paths = std::optional<std::vector<std::string>>;
  struct Case {
    const char* name;
    std::string command, args;
    Paths chosen;
    json expected;
  };
  // One path gives a string; with multiple it gives an array even for one path. A cancel or an
  // empty choice gives null. A path that is not UTF-8 rejects the call, quoting the path with the
  // replacement character in place of the bad byte.
  const std::vector<Case> cases = {
      {"open one", "open", "{}", Paths{{"/home/u/photo.png"}}, resolved("/home/u/photo.png")},
      {"open several", "open", R"({"multiple":true})", Paths{{"/a b/1.png", "/é/2.png"}},
       resolved({"/a b/1.png", "/é/2.png"})},
      {"open several, one chosen", "open", R"({"multiple":true})", Paths{{"/a"}}, resolved({"/a"})},
      {"open a folder", "open", R"({"directory":true})", Paths{{"/home/u/Documents"}},
       resolved("/home/u/Documents")},
      {"open cancelled", "open", "{}", std::nullopt, resolved(nullptr)},
      {"open several, cancelled", "open", R"({"multiple":true})", std::nullopt, resolved(nullptr)},
      {"open: nothing chosen", "open", "{}", Paths{std::vector<std::string>{}}, resolved(nullptr)},
      {"open: a path that is not UTF-8", "open", R"({"multiple":true})", Paths{{"/ok", "/caf\xe9"}},
       rejected("the chosen path is not UTF-8 text: /caf\xef\xbf\xbd")},
      {"save", "save", "{}", Paths{{"/home/u/rapport.csv"}}, resolved("/home/u/rapport.csv")},
      {"save cancelled", "save", "{}", std::nullopt, resolved(nullptr)},
  };
  json confirm, message_before, message_after;
  run([&] {
    // A message box: no answer until it is closed, then null.
    const std::size_t message = send("message", R"({"message":"x"})");
    // Read while the box is still open, so it is null.
    message_before = answer_of(message);
    ASSERT_EQ(fake_.messages.size(), 1u);
    // Closing the box answers the call with a resolved null.
    fake_.messages[0].closed();
    message_after = answer_of(message);

    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::size_t call = send(c.command, c.args);
      // Each case opens its own dialog, so back() is this call's dialog.
      ASSERT_FALSE(fake_.file_dialogs.empty());
      EXPECT_TRUE(answers_[call].empty());
      // nullopt plays a cancelled dialog.
      fake_.file_dialogs.back().answer(c.chosen);
      EXPECT_EQ(answer_of(call), c.expected);
    }

    // The page script's confirm reaches a command that no page is granted.
    confirm = answer_of(send("confirm", R"({"message":"x"})"));
  });
  EXPECT_EQ(message_before, nullptr);
  EXPECT_EQ(message_after, resolved(nullptr));
  EXPECT_EQ(confirm, rejected("Command plugin:dialog|confirm not allowed by ACL"));
}

// The page script is the plug-in's, as the shell hands it to every page.
TEST_F(DialogPluginTest, PageScriptComesWithThePlugin) {
  const shell::Plugin plugin = plugins::dialog_plugin();
  EXPECT_EQ(plugin.name, "dialog");
  // Exactly one script, and it replaces window.alert.
  ASSERT_EQ(plugin.page_scripts.size(), 1u);
  EXPECT_NE(plugin.page_scripts[0].find("window.alert = function alert(message)"),
            std::string::npos);
  run([&] {
    ASSERT_TRUE(fake_.windows.count("main"));
    // The main window gets the plug-in's script as its first script.
    EXPECT_EQ(fake_.windows.at("main").scripts.front(), plugin.page_scripts[0]);
  });
}

// A worker waits for the pick while the main thread shows the dialog and the user answers.
TEST_F(DialogPluginTest, PickFileBlockingWaitsForTheAnswerOnTheMainThread) {
  using Picked = Result<std::optional<std::string>>;
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> chosen;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"chosen", std::vector<std::string>{"/home/u/pub.webp"}, "/home/u/pub.webp"},
      {"cancelled", std::nullopt, std::nullopt},
  };
  // Save, multiple and directory are asked for, but the shown options are an open of one file. The
  // title and filters pass through unchanged.
  FileDialogOptions asked;
  asked.mode = FileDialogOptions::Mode::kSave;
  asked.title = "Choisir une image publicitaire";
  asked.filters = {{"Images", {"png", "jpg", "jpeg", "webp"}}};
  asked.multiple = true;
  asked.directory = true;

  std::optional<std::string> on_main_error;
  run([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The worker gets asked by reference; the scenario outlives the future because get() is
      // called below.
      std::future<Picked> picked =
          std::async(std::launch::async, [&] { return plugins::pick_file_blocking(app_, asked); });
      // The main thread runs the posted job, which shows the dialog.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // The posted job runs only when this main thread drains. The deadline turns a job that never
      // comes into a failure instead of a hang.
      while (fake_.file_dialogs.empty() && std::chrono::steady_clock::now() < deadline) {
        fake_.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(fake_.file_dialogs.size(), 1u);
      // 20 ms later the worker is still blocked, waiting for the user.
      EXPECT_EQ(picked.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout)
          << "the worker waits for the user";
      // Moved out and the list cleared, so the next case again finds exactly one dialog.
      FakeBackend::ShownFileDialog dialog = std::move(fake_.file_dialogs.front());
      fake_.file_dialogs.clear();
      // An empty parent: the dialog belongs to no window.
      EXPECT_EQ(dialog.parent, "");
      EXPECT_EQ(
          shown(dialog.options),
          (json{{"mode", "open"},
                {"title", "Choisir une image publicitaire"},
                {"defaultPath", nullptr},
                {"filters", {{{"name", "Images"}, {"extensions", {"png", "jpg", "jpeg", "webp"}}}}},
                {"multiple", false},
                {"directory", false},
                {"canCreateDirectories", true}}));
      dialog.answer(c.chosen);
      Picked result = picked.get();
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(*result, c.expected);
    }
    // On the main thread the call fails at once, since the main thread is the one that must show
    // the dialog; waiting there could never end.
    auto refused = plugins::pick_file_blocking(app_, asked);
    if (!refused.ok()) on_main_error = refused.error();
    EXPECT_TRUE(fake_.file_dialogs.empty()) << "nothing is shown for a call on the main thread";
  });
  // Checked after run, from the text kept by the scenario.
  EXPECT_EQ(on_main_error, "the file dialog is awaited on the main thread, which must show it");
}

// However the application ends, a waiting worker gets an error instead of waiting for ever.
TEST_F(DialogPluginTest, PickFileBlockingFailsWhenTheApplicationEnds) {
  using Picked = Result<std::optional<std::string>>;
  // One error for every way the application can end before an answer.
  const std::string ended = "the application ended before the file dialog was answered";

  // The loop ends before the posted job has run: the job is dropped.
  std::future<Picked> never_shown;
  run([&] {
    // The handle is copied into the worker, so the worker does not read app_ from the fixture
    // while the main thread uses it.
    never_shown = std::async(std::launch::async,
                             [app = app_] { return plugins::pick_file_blocking(app, {}); });
    // The sleep lets the worker post its job, and the scenario returns without draining. The loop
    // quits with the job unrun, and dropping it must wake the worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  // Bounded wait: a worker left waiting fails the test instead of blocking it.
  ASSERT_EQ(never_shown.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  Picked dropped_job = never_shown.get();
  ASSERT_FALSE(dropped_job.ok());
  EXPECT_EQ(dropped_job.error(), ended);
  EXPECT_TRUE(fake_.file_dialogs.empty());

  // Asked after the application has ended: nothing to post to.
  Picked late = std::async(std::launch::async, [app = app_] {
                  return plugins::pick_file_blocking(app, {});
                }).get();
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), ended);
}

TEST_F(DialogPluginTest, PickFileBlockingFailsWhenTheDialogGoesUnanswered) {
  using Picked = Result<std::optional<std::string>>;
  std::future<Picked> picked;
  // The dialog is shown but never answered before the loop quits.
  run([&] {
    picked = std::async(std::launch::async,
                        [app = app_] { return plugins::pick_file_blocking(app, {}); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fake_.file_dialogs.empty() && std::chrono::steady_clock::now() < deadline) {
      fake_.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(fake_.file_dialogs.size(), 1u);
  });
  // After run returns, the worker still waits, because the fake still holds the dialog with its
  // answer callback.
  EXPECT_EQ(picked.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  // The dialog is destroyed with its answer unrun, as the application's end does.
  fake_.file_dialogs.clear();
  // Clearing the list destroyed the dialog unanswered, which wakes the worker with the ended
  // error.
  ASSERT_EQ(picked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  Picked result = picked.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "the application ended before the file dialog was answered");
}

}  // namespace
}  // namespace vostrel
