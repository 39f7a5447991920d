// The update manager in a running application (the fake backend, the real gate, dispatcher and
// update plug-in) against a real HTTPS update server on loopback: the commands' answers, the
// status events an application listener hears, what the store keeps across checks, checks that
// overlap, the start-up check, the plug-in's own page command and its refusal at start.
#include "app_updater/check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_updater/emit.h"
#include "app_updater/store.h"
#include "app_updater/update_fixtures.h"
#include "app_updater/update_server.h"
#include "lib/commands.h"
#include "lib/main_window.h"
#include "plugins/updater.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"

namespace vostrel::app_updater {
namespace {

using nlohmann::json;
using shell::testing::Answer;
using shell::testing::body;
using shell::testing::FakeApp;
using shell::testing::FakeBackend;
using testing::UpdateServer;

constexpr std::chrono::seconds kPatience{15};

// The status events that reach an application listener, in the order they arrive.
class HeardEvents {
 public:
  void add(json payload) {
    std::lock_guard lock(mutex_);
    payloads_.push_back(std::move(payload));
    arrived_.notify_all();
  }
  std::vector<json> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, kPatience, [&] { return payloads_.size() >= count; });
    return payloads_;
  }
  std::vector<json> so_far() {
    std::lock_guard lock(mutex_);
    return payloads_;
  }
  std::vector<std::string> phases() {
    std::vector<std::string> out;
    for (const auto& payload : so_far()) out.push_back(payload["phase"].get<std::string>());
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<json> payloads_;
};

// A running application: its handle, the backend acting as the engine, the events heard.
struct Running {
  shell::AppHandle app;
  FakeBackend& fake;
  shell::BackendHost& host;
  HeardEvents& events;

  UpdaterStore& store() const { return *updater_store(app); }

  // A page call from the service's page in the main window, answered (or not) within patience.
  Answer call(const std::string& command, const std::string& args = "{}") const {
    shell::testing::PageCallText text{
        "main", shell::testing::service_origin(), app.core().invoke_key(), command, args, false};
    std::mutex mutex;
    std::optional<Answer> answer;
    host.on_page_call(text.view(), [&](Answer a) {
      std::lock_guard lock(mutex);
      answer = std::move(a);
    });
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      fake.drain();
      {
        std::lock_guard lock(mutex);
        if (answer) return *answer;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Answer{};
  }
};

struct AppOptions {
  json updater_entry;  // replaces the configuration's entry; null keeps the built-in one
  std::optional<std::filesystem::path> ca_file;
  bool with_plugin = true;
};

// Builds and runs the application with the update plug-in, the dispatcher and the store, opens
// the main window and listens to the status event, then runs `body` on the main thread. An
// application that starts but ends before the body ran fails the test.
Result<int> run_app(const AppOptions& options, const std::function<void(Running&)>& body) {
  context::ApplicationContext context = shell::testing::make_context();
  if (!options.updater_entry.is_null()) {
    context.configuration.plugins["updater"] = options.updater_entry;
  }
  FakeBackend fake;
  FakeApp application(fake);
  if (options.with_plugin) {
    plugins::UpdaterPluginOptions plugin_options;
    plugin_options.transport.ca_file = options.ca_file;
    plugin_options.transport.total_timeout = std::chrono::seconds(10);
    application.builder.plugin(plugins::updater_plugin(plugin_options));
  }
  application.builder.invoke_handler(lib::dispatch_command);
  application.builder.manage(std::make_shared<UpdaterStore>());
  HeardEvents events;
  const shell::AppHandle& app = application.app;
  application.setup([&](const shell::AppHandle& handle) {
    handle.listen_any(kStatusEvent, [&](const shell::Event& event) { events.add(event.payload); });
    return lib::create_main_window(handle);
  });
  bool ran = false;
  fake.while_running = [&](FakeBackend& f, shell::BackendHost& host) {
    ran = true;
    Running running{app, f, host, events};
    body(running);
    f.quit(0);
  };
  auto status = application.run(std::move(context));
  if (status.ok()) {
    EXPECT_TRUE(ran) << "the application ended before the test's body ran";
  }
  return status;
}

json status(bool enabled, const char* phase, json new_version = nullptr, json notes = nullptr,
            json progress = nullptr, json error = nullptr) {
  return {{"enabled", enabled},        {"phase", phase},
          {"currentVersion", "0.2.2"}, {"newVersion", std::move(new_version)},
          {"notes", std::move(notes)}, {"progressPercent", std::move(progress)},
          {"error", std::move(error)}};
}
json resolved(json value) { return {{"ok", true}, {"value", std::move(value)}}; }
json rejected(const std::string& text) { return {{"ok", false}, {"error", text}}; }

const std::string kShortKey =
    app_updater::platform_keys(app_updater::platform_values(app_updater::this_platform()))[1];

json manifest(const std::string& version, json notes = "Corrections") {
  return {{"version", version},
          {"notes", std::move(notes)},
          {"pub_date", "2026-11-30T08:15:00Z"},
          {"platforms",
           {{kShortKey, {{"url", "https://d.example/vostrel.tar.gz"}, {"signature", "c2ln"}}}}}};
}

class UpdateManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new UpdateServer("DNS:localhost"); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The update entry with a key and the endpoint on the test server.
  static json configured(const std::string& pubkey = "RWQ test key") {
    return {{"pubkey", pubkey},
            {"endpoints", {server_->origin() + "/desktop/{{target}}/{{arch}}/{{current_version}}"}},
            {"windows", {{"installMode", "passive"}}}};
  }
  static std::string endpoint_target() {
    const auto values = app_updater::platform_values(app_updater::this_platform());
    return "/desktop/" + values.target + "/" + values.arch + "/0.2.2";
  }
  static AppOptions options(json entry) {
    AppOptions out;
    out.updater_entry = std::move(entry);
    out.ca_file = server_->ca_file();
    return out;
  }
  static UpdateServer* server_;
};
UpdateServer* UpdateManager::server_ = nullptr;

TEST_F(UpdateManager, TheBuiltInConfigurationStaysIdleAndAsksNobody) {
  const json idle = status(false, "idle");
  // As built in: the real template, an empty key. Nothing may leave the machine here, and
  // nothing does: the gate stops every check before the network.
  auto run = run_app(AppOptions{}, [&](Running& r) {
    EXPECT_EQ(body(r.call("updater_get_status")), resolved(idle));
    EXPECT_EQ(body(r.call("updater_check")), resolved(idle));
    spawn_startup_check(r.app, std::chrono::milliseconds(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(body(r.call("updater_get_status")), resolved(idle));
    EXPECT_TRUE(r.events.so_far().empty());
  });
  ASSERT_TRUE(run.ok()) << run.error();

  // The same with the endpoint on the test server: it hears nothing.
  server_->answer({{endpoint_target(), {{"json", manifest("0.3.0")}}}});
  run = run_app(options(configured(" \t\n")), [&](Running& r) {
    EXPECT_EQ(body(r.call("updater_check")), resolved(idle));
    spawn_startup_check(r.app, std::chrono::milliseconds(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(body(r.call("updater_get_status")), resolved(idle));
    EXPECT_TRUE(r.events.so_far().empty());
  });
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(UpdateManager, ChecksAnnounceCheckingThenTheirOutcome) {
  auto run = run_app(options(configured()), [&](Running& r) {
    EXPECT_EQ(body(r.call("updater_get_status")), resolved(status(true, "idle")));

    server_->answer({{endpoint_target(), {{"json", manifest("v0.3.0")}}}});
    const json available = status(true, "available", "0.3.0", "Corrections");
    EXPECT_EQ(body(r.call("updater_check")), resolved(available));
    EXPECT_EQ(r.events.wait_for(2), (std::vector<json>{status(true, "checking"), available}));
    EXPECT_EQ(server_->targets(), std::vector<std::string>{endpoint_target()});
    r.store().with_lock([](const UpdaterInner& inner) {
      ASSERT_TRUE(inner.pending_update);
      EXPECT_EQ(inner.pending_update->version, "0.3.0");
      EXPECT_EQ(inner.pending_update->download_url.href(), "https://d.example/vostrel.tar.gz");
    });

    // No newer release: the earlier one is forgotten. "checking" still shows it.
    server_->answer({{endpoint_target(), {{"status", 204}}}});
    EXPECT_EQ(body(r.call("updater_check")), resolved(status(true, "idle")));
    const auto events = r.events.wait_for(4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2], status(true, "checking", "0.3.0", "Corrections"));
    EXPECT_EQ(events[3], status(true, "idle"));
    r.store().with_lock([](const UpdaterInner& inner) { EXPECT_FALSE(inner.pending_update); });
    EXPECT_EQ(body(r.call("updater_get_status")), resolved(status(true, "idle")));
    EXPECT_EQ(r.events.so_far().size(), 4u) << "reading the status emits nothing";
  });
  ASSERT_TRUE(run.ok()) << run.error();
}

TEST_F(UpdateManager, AFailedCheckKeepsTheEarlierRelease) {
  auto run = run_app(options(configured()), [&](Running& r) {
    server_->answer({{endpoint_target(), {{"json", manifest("0.3.0", nullptr)}}}});
    ASSERT_TRUE(run_check(r.app).ok());
    // As a finished download leaves it.
    r.store().with_lock([](UpdaterInner& inner) {
      inner.phase = UpdatePhase::kReady;
      inner.progress_percent = 100.0;
      inner.downloaded_bytes = std::vector<std::uint8_t>{1, 2, 3};
      inner.error = "an earlier failure";
    });

    server_->answer({{endpoint_target(), {{"body", "not json"}}}});
    auto failed = run_check(r.app);
    ASSERT_TRUE(failed.ok()) << "a failed check answers its record";
    const json error =
        status(true, "error", "0.3.0", nullptr, 100.0, "error decoding response body");
    EXPECT_EQ(status_json(failed.value()), error);
    const auto events = r.events.wait_for(4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2], status(true, "checking", "0.3.0", nullptr, 100.0)) << "error cleared";
    EXPECT_EQ(events[3], error);
    r.store().with_lock([](const UpdaterInner& inner) {
      EXPECT_FALSE(inner.downloaded_bytes);
      ASSERT_TRUE(inner.pending_update);
      EXPECT_EQ(inner.pending_update->version, "0.3.0");
    });

    // A later check starts afresh; no newer release clears the progress too.
    server_->answer({{endpoint_target(), {{"status", 204}}}});
    EXPECT_EQ(status_json(run_check(r.app).value()), status(true, "idle"));
    r.store().with_lock([](const UpdaterInner& inner) {
      EXPECT_FALSE(inner.pending_update);
      EXPECT_FALSE(inner.downloaded_bytes);
    });
  });
  ASSERT_TRUE(run.ok()) << run.error();
}

TEST_F(UpdateManager, WithoutAnUpdaterTheCommandRejectsWithThePluginsText) {
  AppOptions without = options(configured());
  without.with_plugin = false;
  auto run = run_app(without, [&](Running& r) {
    EXPECT_EQ(body(r.call("updater_check")), rejected("the update plug-in is not registered"));
    EXPECT_EQ(r.events.wait_for(2),
              (std::vector<json>{status(true, "checking"),
                                 status(true, "error", nullptr, nullptr, nullptr,
                                        "the update plug-in is not registered")}));
  });
  ASSERT_TRUE(run.ok()) << run.error();
}

TEST_F(UpdateManager, OverlappingChecksEachAnnounceAndTheLastWriterWins) {
  server_->answer({{endpoint_target(), json::array({{{"stall", 1}, {"json", manifest("0.3.0")}},
                                                    {{"status", 204}}})}});
  auto run = run_app(options(configured()), [&](Running& r) {
    // Shared with the tasks, which may outlive this body when an assertion ends it early.
    struct Answers {
      std::mutex mutex;
      std::vector<json> list;
    };
    auto answers = std::make_shared<Answers>();
    auto check = [app = r.app, answers] {
      auto answer = run_check(app);
      std::lock_guard lock(answers->mutex);
      answers->list.push_back(answer.ok() ? status_json(answer.value()) : json(answer.error()));
    };
    r.app.runtime().spawn(check);
    ASSERT_TRUE(server_->wait_requests(1, kPatience));  // the first is held by the server
    r.app.runtime().spawn(check);
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::lock_guard lock(answers->mutex);
      if (answers->list.size() == 2) break;
    }
    EXPECT_EQ(r.events.phases(),
              (std::vector<std::string>{"checking", "checking", "idle", "available"}));
    std::lock_guard lock(answers->mutex);
    EXPECT_EQ(answers->list,
              (std::vector<json>{status(true, "idle"),
                                 status(true, "available", "0.3.0", "Corrections")}));
    EXPECT_EQ(status_json(r.store().snapshot(true)),
              status(true, "available", "0.3.0", "Corrections"));
  });
  ASSERT_TRUE(run.ok()) << run.error();
}

// The wait starts at once: stale folders of ended installs, which go first, do not add to it.
TEST_F(UpdateManager, TheStartupCheckWaitsThreeSeconds) {
  server_->answer({{endpoint_target(), {{"json", manifest("0.3.0")}}}});
  // A temporary folder where an ended install left many files, whose removal takes a while.
  vostrel::testing::TempDir temp;
  const std::filesystem::path stale = temp.path() / "vostrel-new-app-a1B2c3";
  std::filesystem::create_directories(stale);
  for (int i = 0; i < 80'000; ++i) {
    const int fd = ::open((stale / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("TMPDIR", temp.path().c_str(), 1);
  auto run = run_app(options(configured()), [&](Running& r) {
    const auto started = std::chrono::steady_clock::now();
    spawn_startup_check(r.app);
    ASSERT_TRUE(server_->wait_requests(1, kPatience));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, kStartupCheckDelay);
    EXPECT_LT(waited, kStartupCheckDelay + std::chrono::milliseconds(700));
    EXPECT_EQ(r.events.wait_for(2),
              (std::vector<json>{status(true, "checking"),
                                 status(true, "available", "0.3.0", "Corrections")}));
    // The clean-up ran beside the wait.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::filesystem::exists(stale) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(std::filesystem::exists(stale));
  });
  if (before != nullptr) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_TRUE(run.ok()) << run.error();
}

TEST_F(UpdateManager, ThePluginsOwnCheckAnswersThePageAlone) {
  const json found = manifest("0.3.0");
  const auto values = app_updater::platform_values(app_updater::this_platform());
  server_->answer({{endpoint_target(), {{"json", found}}},
                   {"/desktop/custom/" + values.arch + "/0.2.2", {{"json", found}}}});
  auto run = run_app(options(configured()), [&](Running& r) {
    EXPECT_EQ(body(r.call("plugin:updater|check")), resolved({{"rid", 1},
                                                              {"currentVersion", "0.2.2"},
                                                              {"version", "0.3.0"},
                                                              {"date", "2026-11-30T08:15:00Z"},
                                                              {"body", "Corrections"},
                                                              {"rawJson", found}}));
    auto checked = r.app.state<plugins::CheckedUpdates>();
    ASSERT_TRUE(checked);
    ASSERT_TRUE(checked->find(1));
    EXPECT_EQ(checked->find(1)->version, "0.3.0");
    EXPECT_EQ(body(r.call("plugin:updater|check", R"({"target":"custom"})")),
              rejected("the platform `custom` was not found in the response `platforms` object"));
    // A time-out of 0 or below would leave a stalled server holding the check for ever.
    const std::string too_short(plugins::kShortTimeoutReason);
    const std::pair<const char*, std::string> timeouts[] = {
        {R"("soon")", "invalid type: string \"soon\", expected u64"},
        {"0", too_short},
        {"-1", too_short},
        {"-9223372036854775808", too_short},
        {"1.5", "invalid type: floating point `1.5`, expected u64"},
        {"1e3", "invalid type: floating point `1000.0`, expected u64"},
    };
    for (const auto& [timeout, text] : timeouts) {
      SCOPED_TRACE(timeout);
      EXPECT_EQ(body(r.call("plugin:updater|check", std::string(R"({"timeout":)") + timeout + "}")),
                rejected("invalid args `timeout` for command `check`: " + text));
    }
    // The largest one the page can write is taken, as the longest time-out, not wrapped.
    EXPECT_TRUE(body(r.call("plugin:updater|check", R"({"timeout":18446744073709551615})"))["ok"]);
    // The update manager's state is not the plug-in's.
    EXPECT_EQ(status_json(r.store().snapshot(true)), status(true, "idle"));
    EXPECT_TRUE(r.events.so_far().empty());
  });
  ASSERT_TRUE(run.ok()) << run.error();
}

TEST_F(UpdateManager, AnInsecureEndpointKeepsTheApplicationFromStarting) {
  bool ran = false;
  json entry = {{"pubkey", "k"}, {"endpoints", {"http://127.0.0.1:1/desktop"}}};
  auto refused = run_app(options(entry), [&](Running&) { ran = true; });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), app_updater::kInsecureEndpointText);
  EXPECT_FALSE(ran);

  entry["dangerousInsecureTransportProtocol"] = true;
  auto allowed = run_app(options(entry), [&](Running&) { ran = true; });
  EXPECT_TRUE(allowed.ok()) << allowed.error();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vostrel::app_updater
