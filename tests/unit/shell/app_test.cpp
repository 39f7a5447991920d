// The application on a fake backend: the main window built from the configuration, the hooks,
// the setup failure, the IPC path through the gate, page events and the end of the loop.
#include "shell/app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "context/application_context.h"
#include "context/asset_table.h"
#include "context/command_gate.h"
#include "context/embedded_data.h"
#include "lib/bridge_script.h"
#include "lib/main_window.h"
#include "lib/oauth_browser.h"
#include "lib/setup.h"
#include "plugins/opener.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"
#include "shell/ipc.h"
#include "shell/window.h"

namespace vostrel {
namespace {

using shell::BackendHost;
using shell::testing::Answer;
using shell::testing::body;
using shell::testing::FakeApp;
using shell::testing::FakeBackend;
using shell::testing::forward_to;
using shell::testing::make_context;
using shell::testing::page_call;
using shell::testing::service_origin;

// One page call as the engine would deliver it; answers what the shell sent back, if anything.
std::optional<Answer> call(BackendHost& host, FakeBackend& fake, const std::string& origin,
                           const std::string& key, const std::string& command,
                           const std::string& args = "{}") {
  const shell::testing::PageCallText request = page_call(origin, key, command, args);
  // Asynchronous commands answer from a worker thread: wait for the answer, serving the main
  // thread's jobs meanwhile.
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Answer> answer;
  };
  auto pending = std::make_shared<Pending>();
  host.on_page_call(request.view(), [pending](Answer r) {
    std::lock_guard lock(pending->mutex);
    pending->answer = std::move(r);
    pending->done.notify_all();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    fake.drain();
    std::unique_lock lock(pending->mutex);
    if (pending->done.wait_for(lock, std::chrono::milliseconds(5),
                               [&] { return pending->answer.has_value(); }) ||
        std::chrono::steady_clock::now() > deadline) {
      return pending->answer;
    }
  }
}

class AppTest : public ::testing::Test {
 protected:
  shell::Builder builder_with_setup() {
    shell::Builder builder;
    shell::Plugin opener;
    opener.name = "opener";
    opener.page_scripts = {"/* opener page script */"};
    shell::Plugin notification;
    notification.name = "notification";
    notification.page_scripts = {"/* notification page script */"};
    builder.plugin(opener).plugin(notification);
    builder.setup([this](const shell::AppHandle& app) {
      app_ = app;
      return lib::setup_app(app);
    });
    return builder;
  }
  FakeBackend fake_;
  shell::AppHandle app_;
};

TEST_F(AppTest, MainWindowFromTheConfigurationEntry) {
  shell::Builder builder = builder_with_setup();
  shell::WindowOptions options;
  std::string key;
  fake_.while_running = [&](FakeBackend& fake, BackendHost&) {
    options = fake.windows.at("main");
    key = app_.core().invoke_key();
    fake.quit(0);
  };
  auto status = builder.run(make_context(), forward_to(fake_));
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status.value(), 0);

  EXPECT_EQ(options.start_url, "vostrel-app://localhost/index.html");
  EXPECT_EQ(options.title, "Vostrel");
  EXPECT_EQ(options.width, 1320);
  EXPECT_EQ(options.height, 860);
  EXPECT_EQ(options.min_width, 960);
  EXPECT_EQ(options.min_height, 640);
  EXPECT_TRUE(options.center);
  EXPECT_FALSE(options.incognito);
  EXPECT_FALSE(options.drag_drop_enabled);
  EXPECT_EQ(options.user_agent, "VostrelDesktop/2.0 (macOS; WebView)");
  EXPECT_EQ(options.user_agent->size(), 35u);
  EXPECT_EQ(fake_.settings.application_id, "fr.vostrel.desktop");
  ASSERT_TRUE(fake_.settings.default_icon.has_value());
  EXPECT_EQ(fake_.settings.default_icon->width, 512);

  // The plug-ins' scripts in their order; the internal object and this launch's key go to the
  // engine alone, never into a script that every document runs.
  EXPECT_EQ(options.scripts,
            (std::vector<std::string>{"/* opener page script */", "/* notification page script */",
                                      std::string(lib::kBridgeScript)}));
  EXPECT_EQ(key.size(), 20u);
  EXPECT_EQ(fake_.settings.invoke_key, key);
  EXPECT_EQ(fake_.settings.internal_object_script.rfind("// The shell's internal object", 0), 0u);
  EXPECT_EQ(fake_.settings.internal_object_script.find(key), std::string::npos);
  EXPECT_EQ(fake_.settings.max_payload, 16u << 20);
  EXPECT_EQ(fake_.settings.payload_too_large, "IPC payload exceeds the 16 MiB limit");

  // The documents that get the internal object: those some grant of window "main" could admit.
  EXPECT_EQ(options.admission.local_origins, std::vector<std::string>{"vostrel-app://localhost"});
  const std::string domain(lib::service_bare_domain());
  std::vector<std::string> remotes = {
      service_origin(), "https://" + std::string(lib::service_www_host()), "https://*." + domain};
  if (settings::kDevOrigins) {
    remotes.push_back("http://localhost:3000");
    remotes.push_back("http://127.0.0.1:3000");
  }
  EXPECT_EQ(options.admission.remote_patterns, remotes);
}

TEST_F(AppTest, NavigationAndNewWindowDecisions) {
  shell::Builder builder = builder_with_setup();
  const std::string home = service_origin() + "/fr/rooms";
  fake_.while_running = [&](FakeBackend& fake, BackendHost& host) {
    EXPECT_TRUE(host.on_navigation("main", home));
    EXPECT_TRUE(host.on_navigation("main", "vostrel-app://localhost/index.html"));
    EXPECT_TRUE(host.on_navigation("main", "http://[::1"));  // does not parse: allowed
    EXPECT_TRUE(host.on_new_window("main", service_origin() + "/other"));
    EXPECT_FALSE(host.on_new_window("main", "http://[::1"));  // does not parse: refused
    EXPECT_FALSE(host.on_new_window("unknown", service_origin() + "/other"));  // no window: no hook
    fake.quit(0);
  };
  ASSERT_TRUE(builder.run(make_context(), forward_to(fake_)).ok());
}

TEST(MainWindowHandlers, SignInUrlsGoToTheOpenerInNormalisedForm) {
  std::vector<std::string> opened;
  lib::BrowserOpener record = [&](std::string_view url) { opened.emplace_back(url); };
  std::string upper_host(lib::service_bare_domain());
  for (char& c : upper_host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  auto odd = web::Url::parse("HTTPS://" + upper_host + ":443/FR/OAuth-Browser?x=1");
  ASSERT_TRUE(odd.ok());
  EXPECT_FALSE(lib::handle_main_navigation(odd.value(), record));
  auto sign_in = web::Url::parse(service_origin() + "/fr/sign-in?system_oauth=1");
  ASSERT_TRUE(sign_in.ok());
  EXPECT_FALSE(lib::handle_main_new_window(sign_in.value(), record));
  auto plain = web::Url::parse(service_origin() + "/fr/sign-in");
  EXPECT_TRUE(lib::handle_main_navigation(plain.value(), record));
  EXPECT_TRUE(lib::handle_main_new_window(plain.value(), record));

  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], service_origin() + "/FR/OAuth-Browser?x=1");
  EXPECT_EQ(opened[1], sign_in->href());

  // A sign-in address of another scheme is refused and given to nothing: the desktop would
  // hand it to whichever program claims that scheme.
  opened.clear();
  const std::string host(lib::service_bare_domain());
  for (const char* scheme : {"smb", "sftp", "ssh", "ftp", "x-made-up", "file"}) {
    SCOPED_TRACE(scheme);
    auto other = web::Url::parse(std::string(scheme) + "://" + host + "/fr/oauth-browser");
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(lib::should_open_in_system_browser(other.value())) << "the rule ignores schemes";
    EXPECT_FALSE(lib::handle_main_navigation(other.value(), record));
    EXPECT_FALSE(lib::handle_main_new_window(other.value(), record));
  }
  EXPECT_TRUE(opened.empty());
}

TEST(CreateMainWindow, EntryChoice) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;  // label, title
    std::optional<std::string> built_title;                    // nothing: "window not found"
  };
  const Case cases[] = {
      {"only Main", {{"Main", "a"}}, std::nullopt},
      {"trailing blank", {{"main ", "a"}}, std::nullopt},
      {"no entries", {}, std::nullopt},
      {"two entries labelled main", {{"main", "first"}, {"main", "second"}}, "first"},
      {"main after another", {{"other", "x"}, {"main", "m"}}, "m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    context::ApplicationContext context = make_context();
    auto& windows = context.configuration.app.windows;
    context::WindowSettings base = windows.at(0);
    windows.clear();
    for (const auto& [label, title] : c.entries) {
      context::WindowSettings entry = base;
      entry.label = label;
      entry.title = title;
      windows.push_back(entry);
    }
    FakeBackend fake;
    Result<void> created = err("not called");
    FakeApp application(fake);
    application.setup([&](const shell::AppHandle& app) {
      created = lib::create_main_window(app);
      return Result<void>{};
    });
    auto status = application.run(std::move(context));
    ASSERT_TRUE(status.ok());
    if (c.built_title) {
      ASSERT_TRUE(created.ok()) << created.error();
      EXPECT_EQ(fake.windows.at("main").title, *c.built_title);
    } else {
      ASSERT_FALSE(created.ok());
      EXPECT_EQ(created.error(), "window not found");
      EXPECT_TRUE(fake.windows.empty());
      EXPECT_EQ(status.value(), 0);  // no window: the loop ends with status 0
    }
  }
}

// The default icon goes to every window made without one of its own; an icon whose bytes do not
// match its size fails the window's creation with the windowing layer's text, and no window is
// made.
TEST(CreateMainWindow, DefaultIconThatDoesNotMatchItsSizeFailsTheWindow) {
  struct Case {
    const char* name;
    std::optional<std::size_t> bytes;  // owned pixels of this many bytes; nothing: the built-in
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"built-in picture", std::nullopt, std::nullopt},
      {"owned, full size", 512u * 512 * 4, std::nullopt},
      {"one pixel short", 512u * 512 * 4 - 4,
       "icon pixel data of 1048572 bytes does not match 512x512 pixels, which need 1048576 bytes"},
      {"not whole pixels", 512u * 512 * 4 + 2,
       "icon pixel data of 1048578 bytes is not a multiple of 4"},
      {"empty", 0u,
       "icon pixel data of 0 bytes does not match 512x512 pixels, which need "
       "1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    context::ApplicationContext context = make_context();
    ASSERT_TRUE(context.default_window_icon.has_value());
    if (c.bytes) context.default_window_icon->rgba = std::vector<std::uint8_t>(*c.bytes, 0xff);
    FakeBackend fake;
    Result<void> created = err("not called");
    FakeApp application(fake);
    application.setup([&](const shell::AppHandle& app) {
      created = lib::create_main_window(app);
      return Result<void>{};
    });
    auto status = application.run(std::move(context));
    ASSERT_TRUE(status.ok()) << status.error();
    if (!c.refusal) {
      ASSERT_TRUE(created.ok()) << created.error();
      EXPECT_EQ(fake.windows.count("main"), 1u);
      ASSERT_TRUE(fake.settings.default_icon.has_value());
      EXPECT_EQ(fake.settings.default_icon->rgba.size(), 512u * 512 * 4);
    } else {
      ASSERT_FALSE(created.ok());
      EXPECT_EQ(created.error(), *c.refusal);
      EXPECT_TRUE(fake.windows.empty());
      EXPECT_FALSE(fake.settings.default_icon.has_value());
      EXPECT_EQ(status.value(), 0);  // no window: the loop ends with status 0
    }
  }
}

TEST(ReadyEvent, WindowsMarkedForCreationOpenBeforeTheSetupHook) {
  context::ApplicationContext context = make_context();
  context::WindowSettings extra = context.configuration.app.windows.at(0);
  extra.label = "extra";
  extra.create = true;
  context.configuration.app.windows.push_back(extra);
  FakeBackend fake;
  bool seen_in_setup = false, main_in_setup = true;
  FakeApp application(fake);
  application.setup([&](const shell::AppHandle& app) {
    seen_in_setup = app.has_window("extra");
    main_in_setup = app.has_window("main");  // "main" has create false: left to the hook
    return Result<void>{};
  });
  ASSERT_TRUE(application.run(std::move(context)).ok());
  EXPECT_TRUE(seen_in_setup);
  EXPECT_FALSE(main_in_setup);
}

TEST(SetupHookDeathTest, FailingStepAbortsWithTheSetupText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        context::ApplicationContext context = make_context();
        context.configuration.app.windows.at(0).label = "Main";
        FakeBackend fake;
        FakeApp application(fake);
        application.setup(lib::setup_app);
        (void)application.run(std::move(context));
      },
      "Failed to setup app: error encountered during setup hook: window not found");
}

TEST_F(AppTest, PageCallsThroughTheGate) {
  shell::Builder builder = builder_with_setup();
  std::optional<Answer> refused, unknown_origin, listened, local;
  fake_.while_running = [&](FakeBackend& fake, BackendHost& host) {
    const std::string key = app_.core().invoke_key();
    refused = call(host, fake, service_origin(), key, "open_vostrel_home");
    unknown_origin =
        call(host, fake, "https://elsewhere.example", key, "get_native_notification_permission");
    local = call(host, fake, "vostrel-app://localhost", key, "open_vostrel_home");
    listened = call(host, fake, service_origin(), key, "plugin:event|listen",
                    R"({"event":"vostrel-desktop-update","handler":5})");
    (void)app_.emit("vostrel-desktop-update", nlohmann::json{{"phase", "idle"}});
    fake.drain();
    fake.quit(0);
  };
  ASSERT_TRUE(builder.run(make_context(), forward_to(fake_)).ok());

  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(body(*refused),
            nlohmann::json::parse(
                R"({"ok":false,"error":"Command open_vostrel_home not allowed by ACL"})"));
  ASSERT_TRUE(unknown_origin.has_value());
  EXPECT_EQ(body(*unknown_origin)["error"],
            "Command get_native_notification_permission not allowed by ACL");
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(body(*local)["error"], "Command open_vostrel_home not allowed by ACL");

  ASSERT_TRUE(listened.has_value());
  EXPECT_TRUE(body(*listened)["ok"].get<bool>()) << body(*listened);
  ASSERT_EQ(fake_.events.size(), 1u);
  const shell::DocumentEvent& sent = fake_.events[0];
  EXPECT_EQ(sent.webview_label, "main");
  EXPECT_EQ(sent.name, "vostrel-desktop-update");
  ASSERT_EQ(sent.listeners.size(), 1u);
  EXPECT_EQ(sent.listeners[0].handler, 5);
  EXPECT_EQ(sent.listeners[0].id, body(*listened)["value"].get<shell::EventId>());
  ASSERT_NE(sent.payload, nullptr);
  EXPECT_EQ(*sent.payload, R"({"phase":"idle"})");
  // Meant for the listening document only: the backend runs it in no document of another origin.
  EXPECT_EQ(sent.origin, service_origin());
}

// Calls from one origin follow each other as a rule, but each is judged by its own: a run of
// calls that goes back and forth between origins, and through texts that are no URL, answers
// every call as its origin alone would be answered.
TEST_F(AppTest, EachCallIsJudgedByItsOwnOrigin) {
  const std::string command = "plugin:app|version";
  enum class Outcome { kAnswered, kRefused, kDropped };
  struct Step {
    std::string origin;
    Outcome outcome;
  };
  const std::vector<Step> steps = {
      {service_origin(), Outcome::kAnswered},
      {service_origin(), Outcome::kAnswered},
      {"https://elsewhere.example", Outcome::kRefused},
      {service_origin(), Outcome::kAnswered},
      {"not a URL", Outcome::kDropped},
      {service_origin(), Outcome::kAnswered},
      {"https://elsewhere.example", Outcome::kRefused},
      {"https://elsewhere.example", Outcome::kRefused},
      {"not a URL", Outcome::kDropped},
      {"https://elsewhere.example", Outcome::kRefused},
      {service_origin() + ":443", Outcome::kAnswered},
      {service_origin() + ":8443", Outcome::kRefused},
      {"vostrel-app://localhost", Outcome::kAnswered},
      {service_origin(), Outcome::kAnswered},
  };
  shell::Builder builder = builder_with_setup();
  std::vector<std::optional<Answer>> answers;
  fake_.while_running = [&](FakeBackend& fake, BackendHost& host) {
    const std::string key = app_.core().invoke_key();
    for (const Step& step : steps) answers.push_back(call(host, fake, step.origin, key, command));
    fake.quit(0);
  };
  ASSERT_TRUE(builder.run(make_context(), forward_to(fake_)).ok());
  ASSERT_EQ(answers.size(), steps.size());
  const nlohmann::json refused = nlohmann::json{
      {"ok", false}, {"error", "Command " + command + " not allowed by ACL"}};
  // The package's version, as the first call (from the service) is answered.
  ASSERT_TRUE(answers[0].has_value() && answers[0]->has_value());
  const nlohmann::json answered = body(*answers[0]);
  ASSERT_EQ(answered["ok"], true);
  ASSERT_TRUE(answered["value"].is_string());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(std::to_string(i) + ": " + steps[i].origin);
    ASSERT_TRUE(answers[i].has_value());
    const Answer& answer = *answers[i];
    switch (steps[i].outcome) {
      case Outcome::kDropped:
        EXPECT_FALSE(answer.has_value());
        break;
      case Outcome::kRefused:
        EXPECT_EQ(body(answer), refused);
        break;
      case Outcome::kAnswered:
        EXPECT_EQ(body(answer), answered);
        break;
    }
  }
}

// A refusal reaches the page as the JSON text of its error string, whichever way the shell
// writes it: quoted as it stands when it needs no escaping, written out by the JSON writer
// otherwise. Names with each kind of byte that escaping or replacing touches.
TEST_F(AppTest, RefusalTextsAreTheJsonOfTheirErrorString) {
  shell::Builder builder = builder_with_setup();
  const std::vector<std::string> names = {
      "open_vostrel_home",         "plugin:app|x/y~", "quote\"d",    "back\\slash", "tab\there",
      std::string("nul\0byte", 8), "del\x7f",         "caf\xC3\xA9", "stray\xFF",   "\u2028line"};
  std::vector<std::optional<Answer>> answers;
  fake_.while_running = [&](FakeBackend& fake, BackendHost& host) {
    const std::string key = app_.core().invoke_key();
    for (const std::string& name : names)
      answers.push_back(call(host, fake, service_origin(), key, name));
    fake.quit(0);
  };
  ASSERT_TRUE(builder.run(make_context(), forward_to(fake_)).ok());
  ASSERT_EQ(answers.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(answers[i].has_value() && answers[i]->has_value()) << names[i];
    EXPECT_FALSE((*answers[i])->resolved) << names[i];
    EXPECT_EQ((*answers[i])->json,
              shell::to_json_text(nlohmann::json(context::not_allowed_text(names[i]))))
        << names[i];
  }
  EXPECT_EQ((*answers[0])->json, R"("Command open_vostrel_home not allowed by ACL")");
}

// Calls whose caller is unsure, or whose key is wrong, are dropped before their arguments are
// read; the arguments of an admitted call past the limits are refused with a text (a refused
// call is refused as such, its arguments unread), and the shell does not recurse on
// what a page sends.
TEST_F(AppTest, CallsAreCheckedBeforeTheirArgumentsAreRead) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string at_limit = std::string(128, '[') + std::string(128, ']');
  struct Case {
    const char* name;
    std::function<void(shell::testing::PageCallText&)> change;
    nlohmann::json expected;  // null: dropped, nothing the page can read
  };
  auto refusal = [](const char* text) { return nlohmann::json{{"ok", false}, {"error", text}}; };
  const nlohmann::json home_refused = refusal("Command open_vostrel_home not allowed by ACL");
  const std::vector<Case> cases = {
      {"no origin", [](auto& c) { c.origin = ""; }, nullptr},
      {"opaque origin", [](auto& c) { c.origin = "null"; }, nullptr},
      {"unreadable origin", [](auto& c) { c.origin = "not a url"; }, nullptr},
      {"unregistered web view", [](auto& c) { c.label = "popup"; }, nullptr},
      {"wrong key", [](auto& c) { c.key += "x"; }, nullptr},
      {"wrong key, deep payload", [&](auto& c) { c.key += "x", c.payload = deep; }, nullptr},
      {"wrong key, payload not JSON", [](auto& c) { c.key += "x", c.payload = "{"; }, nullptr},
      {"deep payload", [&](auto& c) { c.payload = deep; },
       refusal("IPC payload nests deeper than 128 levels")},
      {"payload not JSON", [](auto& c) { c.payload = "{"; },
       refusal("IPC payload is not valid JSON")},
      {"payload too large", [](auto& c) { c.payload.assign((16u << 20) + 1, ' '); },
       refusal("IPC payload exceeds the 16 MiB limit")},
      {"bytes too large", [](auto& c) { c.bytes = true, c.payload.assign((16u << 20) + 1, 'x'); },
       refusal("IPC payload exceeds the 16 MiB limit")},
      {"payload left in the page's process", [](auto& c) { c.too_large = true, c.payload = ""; },
       refusal("IPC payload exceeds the 16 MiB limit")},
      {"wrong key, payload left in the page's process",
       [](auto& c) { c.key += "x", c.too_large = true, c.payload = ""; }, nullptr},
      {"command name too large",
       [](auto& c) { c.command = "plugin:app|" + std::string(16u << 20, 'x'); },
       refusal("IPC payload exceeds the 16 MiB limit")},
      {"command name with a NUL",
       [](auto& c) { c.command = std::string("plugin:app|version\0tail", 23); },
       nlohmann::json{
           {"ok", false},
           {"error", std::string("Command plugin:app|version\0tail not allowed by ACL", 50)}}},
      {"deep emit payload at the limit",
       [&](auto& c) {
         c.command = "plugin:event|emit";
         c.payload = R"({"event":"e","payload":)" + at_limit.substr(2, at_limit.size() - 4) + "}";
       },
       nlohmann::json{{"ok", true}, {"value", nullptr}}},
      {"deep emit payload past the limit",
       [&](auto& c) {
         c.command = "plugin:event|emit";
         c.payload = R"({"event":"e","payload":)" + deep + "}";
       },
       refusal("IPC payload nests deeper than 128 levels")},
      // The access decision comes before the arguments are read: a command the table refuses
      // is refused as such, whatever its arguments hold.
      {"refused command, deep payload",
       [&](auto& c) { c.command = "open_vostrel_home", c.payload = deep; }, home_refused},
      {"refused command, payload not JSON",
       [](auto& c) { c.command = "open_vostrel_home", c.payload = "{"; }, home_refused},
      {"refused command, payload too large",
       [](auto& c) { c.command = "open_vostrel_home", c.payload.assign((16u << 20) + 1, ' '); },
       home_refused},
      {"refused command, bytes too large",
       [](auto& c) {
         c.command = "open_vostrel_home", c.bytes = true, c.payload.assign((16u << 20) + 1, 'x');
       },
       home_refused},
      {"refused command, payload left in the page's process",
       [](auto& c) { c.command = "open_vostrel_home", c.too_large = true, c.payload = ""; },
       home_refused},
      {"bytes payload", [](auto& c) { c.bytes = true, c.payload = "\x01\x02"; },
       refusal("invalid args `event` for command `plugin:event|emit`: command plugin:event|emit "
               "expected a value for key event but the IPC call used a bytes payload")},
  };

  shell::Builder builder = builder_with_setup();
  std::vector<std::optional<Answer>> answers;
  fake_.while_running = [&](FakeBackend& fake, BackendHost& host) {
    for (const auto& c : cases) {
      shell::testing::PageCallText text =
          page_call(service_origin(), app_.core().invoke_key(), "plugin:event|emit", "{}");
      c.change(text);
      std::optional<Answer> answer;
      host.on_page_call(text.view(), [&](Answer a) { answer = std::move(a); });
      fake.drain();
      answers.push_back(std::move(answer));
    }
    fake.quit(0);
  };
  ASSERT_TRUE(builder.run(make_context(), forward_to(fake_)).ok());
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_TRUE(answers[i].has_value()) << "every call is answered or dropped at once";
    EXPECT_EQ(body(*answers[i]), cases[i].expected);
  }
}

// Routing comes before the arguments: an admitted call that no plug-in or no handler takes gets
// its routing text whatever its payload holds, and only a command that is found reads its
// arguments within the limits.
TEST_F(AppTest, RoutingTextsComeBeforeTheArgumentLimits) {
  const std::string big(17u << 20, ' ');  // 17 MiB
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  struct Payload {
    const char* name;
    const std::string* text;
    bool too_large;
  };
  const Payload payloads[] = {
      {"17 MiB", &big, false},
      {"200 levels", &deep, false},
      {"left in the page's process", nullptr, true},
  };
  struct Case {
    std::string key;
    std::string text;  // what the page gets for every payload
  };
  const Case cases[] = {
      // The opener is registered without commands here, the dialog plug-in not at all, and no
      // command handler is installed.
      {"plugin:__channel__|fetch", "plugin __channel__ not found"},
      {"plugin:dialog|open", "plugin dialog not found"},
      {"plugin:app|identifier", "Command identifier not found"},
      {"plugin:menu|new", "Command new not found"},
      {"plugin:tray|new", "Command new not found"},
      {"plugin:image|new", "Command new not found"},
      {"plugin:resources|close", "Command close not found"},
      {"plugin:opener|reveal_item_in_dir", "Command reveal_item_in_dir not found"},
      {"pick_ad_image", "Command pick_ad_image not found"},
  };
  shell::Builder builder = builder_with_setup();
  std::vector<std::pair<std::string, std::optional<Answer>>> answers;  // (call, its answer)
  fake_.while_running = [&](FakeBackend& fake, BackendHost& host) {
    const std::string key = app_.core().invoke_key();
    auto send = [&](const std::string& command, const Payload& payload) {
      shell::testing::PageCallText text = page_call(
          service_origin(), key, command, payload.text == nullptr ? "" : *payload.text);
      text.too_large = payload.too_large;
      std::optional<Answer> answer;
      host.on_page_call(text.view(), [&](Answer a) { answer = std::move(a); });
      fake.drain();
      answers.emplace_back(command + ", " + payload.name, std::move(answer));
    };
    for (const Case& c : cases) {
      for (const Payload& payload : payloads) send(c.key, payload);
    }
    // A command that is found reads its arguments, and meets the limits.
    for (const Payload& payload : payloads) send("plugin:app|version", payload);
    fake.quit(0);
  };
  ASSERT_TRUE(builder.run(make_context(), forward_to(fake_)).ok());
  const std::string limits[] = {"IPC payload exceeds the 16 MiB limit",
                                "IPC payload nests deeper than 128 levels",
                                "IPC payload exceeds the 16 MiB limit"};
  ASSERT_EQ(answers.size(), std::size(cases) * std::size(payloads) + std::size(payloads));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(answers[i].first);
    const std::size_t row = i / std::size(payloads);
    const std::string expected =
        row < std::size(cases) ? cases[row].text : limits[i % std::size(payloads)];
    ASSERT_TRUE(answers[i].second.has_value()) << "every call is answered at once";
    EXPECT_EQ(body(*answers[i].second), (nlohmann::json{{"ok", false}, {"error", expected}}));
  }
}

// A launch's key opens nothing in the next launch, and a call is taken as coming from the view
// that sent it: one the shell did not register is dropped, whatever its key and origin.
TEST(PageCallCaller, KeyOfAnEarlierLaunchAndCallsFromOtherViewsAreDropped) {
  auto launch = [](const std::function<void(FakeBackend&, BackendHost&, const std::string&)>& run) {
    FakeBackend fake;
    FakeApp application(fake);
    const shell::AppHandle& app = application.app;
    application.setup(lib::setup_app);
    fake.while_running = [&](FakeBackend& f, BackendHost& host) {
      run(f, host, app.core().invoke_key());
      f.quit(0);
    };
    ASSERT_TRUE(application.run().ok());
  };
  std::string earlier;
  launch([&](FakeBackend&, BackendHost&, const std::string& key) { earlier = key; });
  ASSERT_EQ(earlier.size(), 20u);

  std::string key;
  std::vector<std::pair<std::string, std::optional<Answer>>> answers;
  launch([&](FakeBackend& fake, BackendHost& host, const std::string& current) {
    key = current;
    auto send = [&](const char* name, shell::testing::PageCallText text) {
      std::optional<Answer> answer;
      host.on_page_call(text.view(), [&](Answer a) { answer = std::move(a); });
      fake.drain();
      answers.emplace_back(name, std::move(answer));
    };
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    send("earlier key", page_call(service_origin(), earlier, "plugin:app|version", "{}"));
    send("earlier key, payload not JSON",
         page_call(service_origin(), earlier, "plugin:app|version", "{"));
    send("earlier key, deep payload",
         page_call(service_origin(), earlier, "plugin:app|version", deep));
    send("earlier key, local origin",
         page_call("vostrel-app://localhost", earlier, "plugin:app|version", "{}"));
    send("earlier key in the arguments",
         page_call(
             service_origin(), earlier, "plugin:app|version",
             R"({"invokeKey":")" + earlier + R"(","__VOSTREL_INVOKE_KEY__":")" + earlier + "\"}"));
    auto other_view = page_call(service_origin(), current, "plugin:app|version", "{}");
    other_view.label = "popup";
    send("unregistered view, this launch's key", other_view);
    auto no_label = other_view;
    no_label.label = "";
    send("no view", no_label);
  });
  ASSERT_NE(key, earlier) << "every launch has a key of its own";
  ASSERT_EQ(answers.size(), 7u);
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(answer.has_value()) << "answered or dropped at once";
    EXPECT_EQ(body(*answer), nlohmann::json(nullptr)) << "dropped, nothing the page can read";
  }
}

// An emission reaches the documents listening when it was made: once the web view has committed
// another document, what was on its way to the one before is not delivered into the new one,
// whose handlers may bear the same numbers.
TEST_F(AppTest, EventsOnTheirWayToADocumentThatLeftAreNotDelivered) {
  shell::Builder builder = builder_with_setup();
  std::vector<std::string> payloads;  // of the events sent to the view
  fake_.while_running = [&](FakeBackend& fake, BackendHost& host) {
    const std::string key = app_.core().invoke_key();
    const std::string listen = R"({"event":"ping","target":{"kind":"Any"},"handler":1})";
    ASSERT_TRUE(call(host, fake, service_origin(), key, "plugin:event|listen", listen));
    // The emission is made while the first document listens; the commit comes before the main
    // thread delivers it.
    const shell::testing::PageCallText emit =
        page_call(service_origin(), key, "plugin:event|emit", R"({"event":"ping","payload":1})");
    host.on_page_call(emit.view(), [](Answer) {});
    (void)app_.emit("ping", 2);
    (void)app_.emit_to("main", "ping", 3);
    host.on_document_committed("main");
    fake.drain();
    for (const auto& event : fake.events) payloads.push_back(*event.payload);

    // The next document listens with the same handler number and hears what is emitted now.
    ASSERT_TRUE(call(host, fake, service_origin(), key, "plugin:event|listen", listen));
    (void)app_.emit("ping", 4);
    fake.drain();
    for (std::size_t i = payloads.size(); i < fake.events.size(); ++i) {
      payloads.push_back(*fake.events[i].payload);
    }
    fake.quit(0);
  };
  ASSERT_TRUE(builder.run(make_context(), forward_to(fake_)).ok());
  EXPECT_EQ(payloads, std::vector<std::string>{"4"});
}

TEST_F(AppTest, AnswersFromWorkerThreadsAndTheEndOfTheLastWindow) {
  shell::Builder builder = builder_with_setup();
  builder.invoke_handler([](context::InvokedCommand& invoked, const shell::CallSite& site) {
    if (invoked.name() != "get_native_notification_permission") return false;
    site.app.runtime().spawn([answer = std::make_shared<context::CallAnswer>(
                                  std::move(invoked.answer))] { answer->resolve("granted"); });
    return true;
  });
  std::optional<Answer> answer;
  fake_.while_running = [&](FakeBackend&, BackendHost& host) {
    const shell::testing::PageCallText request = page_call(
        service_origin(), app_.core().invoke_key(), "get_native_notification_permission", "{}");
    host.on_page_call(request.view(), [&](Answer r) {
      answer = std::move(r);
      host.on_window_destroyed("main");  // then the user closes the window
    });
  };
  auto status = builder.run(make_context(), forward_to(fake_));
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value(), 0);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(body(*answer), nlohmann::json::parse(R"({"ok":true,"value":"granted"})"));
  EXPECT_EQ(fake_.quit_code, 0);
}

// A job still running while the application ends may ask for the runtime (to start what follows
// it, as the update check does after its start-up step); the runtime it gets then takes no more
// work, and the job ends as the runtime waits for it.
TEST_F(AppTest, AJobThatAsksForTheRuntimeWhileTheApplicationEndsFindsIt) {
  shell::Builder builder = builder_with_setup();
  std::atomic<bool> started{false};
  std::atomic<bool> asked{false};
  std::atomic<bool> followed{false};
  fake_.while_running = [&](FakeBackend&, BackendHost& host) {
    const shell::AppHandle app = app_;
    app.runtime().spawn([app, &started, &asked, &followed] {
      started = true;
      const auto ending = app.core().ending();
      while (!ending->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The end is under way: the runtime is waiting for its running jobs.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      app.runtime().spawn([&followed] { followed = true; });
      asked = true;
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host.on_window_destroyed("main");
  };
  auto status = builder.run(make_context(), forward_to(fake_));
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(asked);
  EXPECT_FALSE(followed) << "work given to an ending runtime never runs";
}

TEST(OpenerPlugin, OpenUrlByTheOpenerScope) {
  // A recording xdg-open first on PATH.
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("vostrel-open-url-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '"
                                  << (dir / "opened").string() << "'\n";
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  std::string saved = old_path != nullptr ? old_path : "";
  setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);

  FakeBackend fake;
  FakeApp application(fake);
  application.builder.plugin(plugins::opener_plugin());
  application.setup(lib::setup_app);
  const shell::AppHandle& app = application.app;
  std::optional<Answer> file, web_link, with_program;
  std::vector<std::string> scripts;
  fake.while_running = [&](FakeBackend& f, BackendHost& host) {
    scripts = f.windows.at("main").scripts;
    const std::string key = app.core().invoke_key();
    const std::string command = "plugin:opener|open_url";
    file = call(host, f, service_origin(), key, command, R"({"url":"file:///etc/passwd"})");
    web_link = call(host, f, service_origin(), key, command, R"({"url":"https://example.com/a"})");
    with_program = call(host, f, service_origin(), key, command,
                        R"({"url":"https://example.com/b","with":"/bin/sh"})");
    f.quit(0);
  };
  ASSERT_TRUE(application.run().ok());

  // The link script is the first page script, called with the invoke function.
  ASSERT_GE(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].rfind("window.__VOSTREL_INTERNALS__&&(", 0), 0u);
  EXPECT_NE(scripts[0].find(")(window.__VOSTREL_INTERNALS__.invoke);"), std::string::npos);

  ASSERT_TRUE(file && web_link && with_program);
  EXPECT_EQ(body(*file)["error"], "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(body(*web_link), nlohmann::json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(body(*with_program)["error"],
            "Not allowed to open url https://example.com/b with /bin/sh");

  std::string opened;
  for (int i = 0; i < 500 && opened.empty(); ++i) {
    std::ifstream in(dir / "opened");
    std::getline(in, opened);
    if (opened.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(opened, "https://example.com/a");
  setenv("PATH", saved.c_str(), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vostrel
