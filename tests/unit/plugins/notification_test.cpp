// The notification plug-in through the real gate and the built-in access table, on the fake
// backend: every admitted command's answer, the argument texts, the notifications that reach
// the backend, and the facility for the desktop shell's own notification command.
#include "plugins/notification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "context/application_context.h"
#include "lib/main_window.h"
#include "plugins/notification_script.h"
#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"

namespace vostrel {
namespace {

using nlohmann::json;
using shell::BackendHost;
using shell::NotificationRequest;
using shell::testing::Answer;
using shell::testing::body;
using shell::testing::FakeApp;
using shell::testing::FakeBackend;
using shell::testing::make_context;
using shell::testing::service_origin;

json ok(json value) { return json{{"ok", true}, {"value", std::move(value)}}; }
json error(std::string text) { return json{{"ok", false}, {"error", std::move(text)}}; }

// One page call of the main window's service page, by command name and argument text.
struct Call {
  const char* name;
  std::string command;
  std::string args;
  bool bytes = false;
};

// What came back for each call, and on which thread.
struct Outcome {
  std::vector<Answer> answers;
  std::thread::id thread;
};

// Runs the application on `fake` with the notification plug-in and the main window, sends
// `calls` from the service origin, and waits until each one is answered (at most ten seconds).
// `while_up` runs on the main thread once every call is answered, before the loop ends.
std::vector<Outcome> run_calls(FakeBackend& fake, const std::vector<Call>& calls,
                               std::thread::id* main_thread = nullptr,
                               const std::function<void(const shell::AppHandle&)>& while_up = {}) {
  FakeApp application(fake);
  application.builder.plugin(plugins::notification_plugin());
  application.setup(lib::create_main_window);
  const shell::AppHandle& app = application.app;
  struct Shared {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Outcome> outcomes;
  };
  auto shared = std::make_shared<Shared>();
  shared->outcomes.resize(calls.size());
  fake.while_running = [&](FakeBackend& f, BackendHost& host) {
    if (main_thread != nullptr) *main_thread = std::this_thread::get_id();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      shell::testing::PageCallText text =
          shell::testing::page_call(service_origin(), app.core().invoke_key(),
                                    "plugin:notification|" + calls[i].command, calls[i].args);
      text.bytes = calls[i].bytes;
      host.on_page_call(text.view(), [shared, i](Answer answer) {
        std::lock_guard lock(shared->mutex);
        shared->outcomes[i].answers.push_back(std::move(answer));
        shared->outcomes[i].thread = std::this_thread::get_id();
        shared->arrived.notify_all();
      });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto all_answered = [&] {
      return std::all_of(shared->outcomes.begin(), shared->outcomes.end(),
                         [](const Outcome& o) { return !o.answers.empty(); });
    };
    for (;;) {
      f.drain();
      std::unique_lock lock(shared->mutex);
      if (shared->arrived.wait_for(lock, std::chrono::milliseconds(5), all_answered) ||
          std::chrono::steady_clock::now() > deadline) {
        break;
      }
    }
    if (while_up) while_up(app);
    f.quit(0);
  };
  EXPECT_TRUE(application.run().ok());
  // The run is over and the runtime joined: no answer can still come.
  std::lock_guard lock(shared->mutex);
  return shared->outcomes;
}

void expect_answers(const std::vector<Call>& calls, const std::vector<Outcome>& outcomes,
                    const std::vector<json>& expected) {
  ASSERT_EQ(outcomes.size(), calls.size());
  ASSERT_EQ(expected.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].name);
    ASSERT_EQ(outcomes[i].answers.size(), 1u) << "answered exactly once";
    EXPECT_EQ(body(outcomes[i].answers[0]), expected[i]);
  }
}

std::string identifier() { return make_context().configuration.identifier; }

// Each of the sixteen admitted commands: an answer, never a pending call or a false success.
TEST(NotificationPlugin, EveryAdmittedCommandAnswers) {
  const std::string channels = "notification channels are not supported on Linux";
  const std::string pending = "scheduled (pending) notifications are not supported on Linux";
  const std::string active =
      "listing or removing delivered notifications is not supported on Linux";
  const std::string actions = "notification actions and listeners are not supported on Linux";
  const std::vector<Call> calls = {
      {"notify", "notify", R"({"options":{"title":"t","body":"b","icon":"x.png"}})"},
      {"show", "show", R"({"options":{"title":"Réunion","body":"à 10 h\n salle 2 "}})"},
      {"is_permission_granted", "is_permission_granted", "{}"},
      {"request_permission", "request_permission", "{}"},
      {"permission_state", "permission_state", "{}"},
      {"check_permissions", "check_permissions", "{}"},
      {"batch", "batch", R"({"notifications":[{"title":"t"}]})"},
      {"cancel", "cancel", R"({"notifications":[1]})"},
      {"create_channel", "create_channel", R"({"id":"c","name":"C"})"},
      {"delete_channel", "delete_channel", R"({"id":"c"})"},
      {"list_channels", "list_channels", "{}"},
      {"get_pending", "get_pending", "{}"},
      {"get_active", "get_active", "{}"},
      {"remove_active", "remove_active", "{}"},
      {"register_action_types", "register_action_types", R"({"types":[]})"},
      {"register_listener", "register_listener", R"({"event":"actionPerformed","handler":1})"},
  };
  const std::vector<json> expected = {
      ok(nullptr),
      ok(nullptr),
      ok(true),
      ok("granted"),
      ok("granted"),
      ok("granted"),
      error("batches of notifications are not supported on Linux"),
      error(pending),
      error(channels),
      error(channels),
      error(channels),
      error(pending),
      error(active),
      error(active),
      error(actions),
      error(actions),
  };
  FakeBackend fake;
  std::thread::id main_thread;
  auto outcomes = run_calls(fake, calls, &main_thread);
  expect_answers(calls, outcomes, expected);
  // notify and show are asynchronous: answered from a worker of the runtime.
  EXPECT_NE(outcomes[0].thread, main_thread);
  EXPECT_NE(outcomes[1].thread, main_thread);

  // Both reached the service, attributed to the application, texts as given, a click on them
  // bringing the main window forward; the two calls run side by side, so in either order.
  auto sent = fake.notifications_so_far();
  ASSERT_EQ(sent.size(), 2u);
  std::sort(
      sent.begin(), sent.end(),
      [](const NotificationRequest& a, const NotificationRequest& b) { return a.title > b.title; });
  for (const NotificationRequest& request : sent) {
    EXPECT_EQ(request.app_name, "Vostrel");
    EXPECT_EQ(request.app_id, identifier());
    EXPECT_EQ(request.window_label, "main");
  }
  EXPECT_EQ(sent[0].title, "t");
  EXPECT_EQ(sent[0].body, "b");
  EXPECT_EQ(sent[1].title, "Réunion");
  EXPECT_EQ(sent[1].body, "à 10 h\n salle 2 ");

  // The main window's documents get the page script.
  const auto& scripts = fake.windows.at("main").scripts;
  EXPECT_NE(std::find(scripts.begin(), scripts.end(), std::string(plugins::kNotificationScript)),
            scripts.end());
}

TEST(NotificationPlugin, NotifyArguments) {
  auto invalid = [](const std::string& reason) {
    return error("invalid args `options` for command `notify`: " + reason);
  };
  const std::vector<Call> calls = {
      {"no options", "notify", "{}"},
      {"arguments not an object", "notify", "[1]"},
      {"options a text", "notify", R"({"options":"t"})"},
      {"options null", "notify", R"({"options":null})"},
      {"title a number", "notify", R"({"options":{"title":5,"body":"b"}})"},
      {"body an array", "notify", R"({"options":{"title":"t","body":[]}})"},
      {"bytes payload", "notify", "\x01\x02", true},
      {"no title, body null: empty texts", "notify", R"({"options":{"body":null}})"},
      {"show reads the same", "show", R"({"options":{"title":true}})"},
  };
  const std::vector<json> expected = {
      invalid("command notify missing required key options"),
      invalid("command notify missing required key options"),
      invalid("invalid type: string \"t\", expected a map"),
      invalid("invalid type: null, expected a map"),
      invalid("invalid type: integer `5`, expected a string"),
      invalid("invalid type: sequence, expected a string"),
      invalid("command notify expected a value for key options but the IPC call used a bytes "
              "payload"),
      ok(nullptr),
      error("invalid args `options` for command `show`: invalid type: boolean `true`, expected "
            "a string"),
  };
  FakeBackend fake;
  auto outcomes = run_calls(fake, calls);
  expect_answers(calls, outcomes, expected);
  // Only the well-formed call reached the service.
  auto sent = fake.notifications_so_far();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].title, "");
  EXPECT_EQ(sent[0].body, "");
}

TEST(NotificationPlugin, BackendFailureRejectsWithItsText) {
  const std::vector<Call> calls = {
      {"notify", "notify", R"({"options":{"title":"t"}})"},
      {"show", "show", R"({"options":{"title":"t"}})"},
      {"permission is still granted", "is_permission_granted", "{}"},
  };
  FakeBackend fake;
  fake.notify_failure = "Cannot autolaunch D-Bus without X11 $DISPLAY";
  auto outcomes = run_calls(fake, calls);
  expect_answers(calls, outcomes,
                 {error(*fake.notify_failure), error(*fake.notify_failure), ok(true)});
  EXPECT_TRUE(fake.notifications_so_far().empty());
}

// The facility that the desktop shell's own notification command uses from the runtime.
TEST(NotificationPlugin, ShowNotificationFromAWorker) {
  FakeBackend fake;
  std::vector<Result<void>> results;
  auto show_twice = [&](const shell::AppHandle& app) {
    auto shown = app.runtime().spawn_blocking([app] {
      std::vector<Result<void>> got;
      got.push_back(plugins::show_notification(app, "Vostrel", "  body kept as given  "));
      got.push_back(plugins::show_notification(app, "", ""));
      return got;
    });
    results = shown.get();
  };
  run_calls(fake, {}, nullptr, show_twice);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].ok());
  EXPECT_TRUE(results[1].ok());
  auto sent = fake.notifications_so_far();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].app_name, "Vostrel");
  EXPECT_EQ(sent[0].app_id, identifier());
  EXPECT_EQ(sent[0].title, "Vostrel");
  EXPECT_EQ(sent[0].body, "  body kept as given  ");
  EXPECT_EQ(sent[1].title, "");

  FakeBackend failing;
  failing.notify_failure = "no session bus";
  Result<void> failed;
  run_calls(failing, {}, nullptr, [&](const shell::AppHandle& app) {
    failed = app.runtime()
                 .spawn_blocking([app] { return plugins::show_notification(app, "t", "b"); })
                 .get();
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no session bus");
}

}  // namespace
}  // namespace vostrel
