// The application's commands through the real gate and the dispatcher: argument texts, the
// permission panes, the sign-in command, deep links and the way home.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lib/commands.h"
#include "lib/deep_links.h"
#include "lib/oauth_browser.h"
#include "lib/permission_settings.h"
#include "lib/setup.h"
#include "plugins/deep_link.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"

namespace vostrel {
namespace {

using shell::testing::Answer;
using shell::testing::body;
using shell::testing::FakeApp;
using shell::testing::FakeBackend;
using shell::testing::PageCallText;
using shell::testing::service_origin;

// Every start in these tests finds a data directory of its own where the web-data reset is
// already done: what the window is asked to do does not depend on an earlier run, and nothing
// is written to the user's own data directory.
class DoneDataHome final : public ::testing::Environment {
 public:
  // The application's data directory gets a marker of "11", which the cache-reset tests treat as
  // current, so no start clears web data. XDG_DATA_HOME is overwritten to point at it for the
  // whole process.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vostrel-dispatcher-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "fr.vostrel.desktop");
    std::ofstream(dir_ / "fr.vostrel.desktop" / "auth_ui_cache_version.txt") << "11";
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

 private:
  std::filesystem::path dir_;
};
// The environment is registered during static initialisation, so it is set up before any test
// runs; gtest takes ownership of the object.
[[maybe_unused]] const ::testing::Environment* const kDataHome =
    ::testing::AddGlobalTestEnvironment(new DoneDataHome);

// The body of a refused call as these tests compare it: ok false with the error text.
nlohmann::json rejected(const std::string& text) {
  return nlohmann::json{{"ok", false}, {"error", text}};
}
// The body of a resolved call: ok true with the value.
nlohmann::json resolved(nlohmann::json value) {
  return nlohmann::json{{"ok", true}, {"value", std::move(value)}};
}

// Runs the application on the fake backend with the dispatcher and the deep-link plug-in, and
// sends each call from the service's page; answers what each got.
std::vector<Answer> call_all(FakeBackend& fake, const std::vector<PageCallText>& calls) {
  FakeApp application(fake);
  application.builder.plugin(plugins::deep_link_plugin());
  application.builder.invoke_handler(lib::dispatch_command);
  application.setup(lib::setup_app);
  const shell::AppHandle& app = application.app;
  // One slot per call, filled under the mutex by each reply's callback.
  std::vector<std::optional<Answer>> answers(calls.size());
  std::mutex mutex;
  fake.while_running = [&](FakeBackend& f, shell::BackendHost& host) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      // The invoke key is only known once the app runs, so it is set here; from_service leaves it
      // empty.
      PageCallText call = calls[i];
      call.key = app.core().invoke_key();
      // Every call is sent before any is awaited, so the calls may run side by side and finish in
      // any order.
      host.on_page_call(call.view(), [&, i](Answer a) {
        std::lock_guard lock(mutex);
        answers[i] = std::move(a);
      });
    }
    // Up to 400 rounds of 5 ms, about two seconds, for every reply.
    for (int round = 0; round < 400; ++round) {
      f.drain();
      std::lock_guard lock(mutex);
      if (std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); }))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    f.quit(0);
  };
  EXPECT_TRUE(application.run().ok());
  std::vector<Answer> out;
  // A call with no reply gets a default Answer, so the result always has one entry per call, in
  // call order.
  for (auto& a : answers) out.push_back(a.value_or(Answer{}));
  return out;
}

PageCallText from_service(std::string command, std::string args) {
  // Calls from the "main" window on the service's origin, with JSON arguments rather than bytes.
  return PageCallText{"main", service_origin(), "", std::move(command), std::move(args), false};
}

// Decoding errors name the key and the command, then the reason. A wrong type names the JSON kind
// received. A string that is not an exact pane name is decoded and then refused by the command.
// Unknown names, or names that differ only in letter case, are refused by the gate before
// dispatch.
TEST(Dispatcher, ArgumentTexts) {
  const std::string cmd = "open_desktop_permission_settings";
  auto invalid = [&](const std::string& reason) {
    return rejected("invalid args `kind` for command `" + cmd + "`: " + reason);
  };
  struct Case {
    const char* name;
    PageCallText call;
    nlohmann::json expected;
  };
  // A raw-bytes payload has no keys, so the command's "kind" cannot be read from it.
  PageCallText bytes = from_service(cmd, "\x01\x02");
  bytes.bytes = true;
  const std::vector<Case> cases = {
      {"missing key", from_service(cmd, "{}"),
       invalid("command " + cmd + " missing required key kind")},
      {"not an object", from_service(cmd, "[]"),
       invalid("command " + cmd + " missing required key kind")},
      {"null", from_service(cmd, R"({"kind":null})"),
       invalid("invalid type: null, expected a string")},
      {"true", from_service(cmd, R"({"kind":true})"),
       invalid("invalid type: boolean `true`, expected a string")},
      {"5", from_service(cmd, R"({"kind":5})"),
       invalid("invalid type: integer `5`, expected a string")},
      {"1.5", from_service(cmd, R"({"kind":1.5})"),
       invalid("invalid type: floating point `1.5`, expected a string")},
      {"array", from_service(cmd, R"({"kind":[]})"),
       invalid("invalid type: sequence, expected a string")},
      {"object", from_service(cmd, R"({"kind":{}})"),
       invalid("invalid type: map, expected a string")},
      {"bytes payload", bytes,
       invalid("command " + cmd +
               " expected a value for key kind but the IPC call used a bytes "
               "payload")},
      {"near miss: letter case", from_service(cmd, R"({"kind":"Notifications"})"),
       rejected("invalid_permission_settings_kind")},
      {"near miss: blank", from_service(cmd, R"({"kind":" microphone"})"),
       rejected("invalid_permission_settings_kind")},
      {"near miss: empty", from_service(cmd, R"({"kind":""})"),
       rejected("invalid_permission_settings_kind")},
      {"notification: title first", from_service("show_native_notification", "{}"),
       rejected("invalid args `title` for command `show_native_notification`: command "
                "show_native_notification missing required key title")},
      {"notification: then body", from_service("show_native_notification", R"({"title":"t"})"),
       rejected("invalid args `body` for command `show_native_notification`: command "
                "show_native_notification missing required key body")},
      {"permission query, extra keys ignored",
       from_service("get_native_notification_permission", R"({"x":1})"), resolved("granted")},
      {"permission request", from_service("request_native_notification_permission", "{}"),
       resolved("granted")},
      {"home: refused to every page", from_service("open_vostrel_home", "{}"),
       rejected("Command open_vostrel_home not allowed by ACL")},
      {"letter case: refused by the gate", from_service("Open_oauth_browser", "{}"),
       rejected("Command Open_oauth_browser not allowed by ACL")},
      {"sign-in: not a URL", from_service("open_oauth_browser", R"({"url":""})"),
       rejected("relative URL without a base")},
      {"the update check without the update store", from_service("updater_check", "{}"),
       rejected("the update store is not in the managed state")},
      {"the update status without the update store", from_service("updater_get_status", "{}"),
       rejected("state not managed for field `store` on command `updater_get_status`")},
  };
  // All cases run in one start of the app.
  std::vector<PageCallText> calls;
  for (const auto& c : cases) calls.push_back(c.call);
  FakeBackend fake;
  const std::vector<Answer> answers = call_all(fake, calls);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(body(answers[i]), cases[i].expected);
  }
}

// Title and body are trimmed of white space, including no-break and ideographic spaces but not
// zero-width space. When both are blank, nothing is shown. A blank title falls back to the app's
// name, and a blank body becomes empty. Every call still resolves with null.
TEST(Dispatcher, NativeNotificationTrimsAndFallsBack) {
  struct Case {
    const char* name;
    std::string title, body;
    std::optional<std::pair<std::string, std::string>> shown;  // nothing: none shown
  };
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", zwsp = "\xE2\x80\x8B";
  const std::vector<Case> cases = {
      {"both empty", "", "", std::nullopt},
      {"blanks and line breaks", " \t ", "\n\n", std::nullopt},
      {"empty title", "", "b", std::make_pair("Vostrel", "b")},
      {"blank body", "t", "   ", std::make_pair("t", "")},
      {"no-break and ideographic spaces", nbsp + "t" + ideographic, nbsp, std::make_pair("t", "")},
      {"only no-break spaces: the fallback", nbsp + nbsp, "b", std::make_pair("Vostrel", "b")},
      {"a zero-width space is not white space", zwsp, "", std::make_pair(zwsp, "")},
      {"inner spaces kept", " a  b ", " c  d ", std::make_pair("a  b", "c  d")},
  };
  std::vector<PageCallText> calls;
  for (const auto& c : cases) {
    calls.push_back(from_service("show_native_notification",
                                 nlohmann::json{{"title", c.title}, {"body", c.body}}.dump()));
  }
  FakeBackend fake;
  const std::vector<Answer> answers = call_all(fake, calls);
  std::vector<std::pair<std::string, std::string>> expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(body(answers[i]), resolved(nullptr));
    if (cases[i].shown) expected.push_back(*cases[i].shown);
  }
  std::vector<std::pair<std::string, std::string>> shown;
  // notifications_so_far lists what the backend was asked to show, each with the app's name and
  // id.
  for (const auto& n : fake.notifications_so_far()) {
    shown.emplace_back(n.title, n.body);
    EXPECT_EQ(n.app_name, "Vostrel");
    EXPECT_EQ(n.app_id, "fr.vostrel.desktop");
  }
  std::sort(shown.begin(), shown.end());  // the bodies run side by side
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);

  // A backend that cannot notify makes the call reject with the backend's own text.
  FakeBackend failing;
  failing.notify_failure = "no session bus";
  const std::vector<Answer> failed =
      call_all(failing, {from_service("show_native_notification", R"({"title":"t","body":"b"})")});
  EXPECT_EQ(body(failed[0]), rejected("no session bus"));
}

// The settings program is looked up on PATH and started detached: a recording stand-in gets
// the pane's name; a missing or unrunnable program answers the system's text with its number.
TEST(Dispatcher, PermissionSettingsStartTheSettingsProgramFoundOnPath) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("vostrel-settings-" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path empty = root / "empty", unrunnable = root / "unrunnable",
                 recording = root / "recording", record = root / "record.txt";
  for (const auto& dir : {empty, unrunnable, recording}) fs::create_directories(dir);
  // The script has only owner read permission, so starting it fails with permission denied.
  std::ofstream(unrunnable / "gnome-control-center") << "#!/bin/sh\n";
  fs::permissions(unrunnable / "gnome-control-center", fs::perms::owner_read);
  // The recording script appends "argument count:first argument", which shows both the pane name
  // and that it is the only argument.
  std::ofstream(recording / "gnome-control-center")
      << "#!/bin/sh\necho \"$#:$1\" >> '" << record.string() << "'\n";
  fs::permissions(recording / "gnome-control-center", fs::perms::owner_all);

  struct Case {
    const char* name;
    fs::path path;
    std::string kind;
    nlohmann::json expected;
  };
  const std::vector<Case> cases = {
      {"not on PATH", empty, "notifications",
       rejected("No such file or directory (os error 2)")},
      {"not executable", unrunnable, "microphone", rejected("Permission denied (os error 13)")},
      {"notifications", recording, "notifications", resolved(nullptr)},
      {"microphone", recording, "microphone", resolved(nullptr)},
  };
  // PATH is set for each call and restored after it. Only EXPECT is used in between, so the
  // restore always runs.
  const char* old_path = std::getenv("PATH");
  const std::string kept_path = old_path != nullptr ? old_path : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("PATH", c.path.c_str(), 1);
    FakeBackend fake;
    const std::vector<Answer> answers = call_all(
        fake, {from_service("open_desktop_permission_settings",
                            nlohmann::json{{"kind", c.kind}}.dump())});
    setenv("PATH", kept_path.c_str(), 1);
    EXPECT_EQ(body(answers[0]), c.expected);
  }
  // The program is not awaited: its record comes when it has run.
  std::string recorded;
  // Up to about two seconds for two lines, one per successful start.
  for (int round = 0; round < 400; ++round) {
    std::ifstream in(record);
    recorded.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (std::count(recorded.begin(), recorded.end(), '\n') >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Two programs, each on its own: their lines may come in either order.
  std::vector<std::string> lines;
  std::istringstream split(recorded);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  // "1:" in each line shows that the program got exactly one argument.
  EXPECT_EQ(lines, (std::vector<std::string>{"1:microphone", "1:notifications"}));
  fs::remove_all(root);
}

// macOS opens a settings URL through /usr/bin/open. On Linux the pane name is the settings
// program's only argument. Only the exact lowercase names are accepted.
TEST(PermissionSettings, PanesPerPlatform) {
  using lib::Platform;
  auto mac = lib::permission_settings_pane("notifications", Platform::kMacOS);
  ASSERT_TRUE(mac.ok());
  EXPECT_EQ(mac->program, "/usr/bin/open");
  EXPECT_EQ(mac->args, std::vector<std::string>{
                           "x-apple.systempreferences:com.apple.preference.notifications"});
  auto mic = lib::permission_settings_pane("microphone", Platform::kMacOS);
  ASSERT_TRUE(mic.ok());
  EXPECT_EQ(mic->args, std::vector<std::string>{"x-apple.systempreferences:com.apple.preference."
                                                "security?Privacy_Microphone"});
  auto linux_notifications = lib::permission_settings_pane("notifications", Platform::kLinux);
  ASSERT_TRUE(linux_notifications.ok());
  EXPECT_EQ(linux_notifications->program, "gnome-control-center");
  EXPECT_EQ(linux_notifications->args, std::vector<std::string>{"notifications"});
  auto linux_mic = lib::permission_settings_pane("microphone", Platform::kLinux);
  ASSERT_TRUE(linux_mic.ok());
  EXPECT_EQ(linux_mic->args, std::vector<std::string>{"microphone"});
  for (const char* kind : {"", "MICROPHONE", "microphone ", "camera"}) {
    SCOPED_TRACE(kind);
    for (auto platform : {Platform::kMacOS, Platform::kLinux}) {
      auto pane = lib::permission_settings_pane(kind, platform);
      ASSERT_FALSE(pane.ok());
      EXPECT_EQ(pane.error(), "invalid_permission_settings_kind");
    }
  }
}

// Only https URLs on the service's www host or bare domain with an OAuth-browser path are opened.
// The example "/FR/OAuth-Browser" shows other letter case is accepted and opened unchanged.
// Surrounding blanks are stripped before parsing. Parse failures give the parser's own text, and
// sub-domains are refused.
TEST(OpenOauthBrowser, CommandCases) {
  const std::string www(lib::service_www_host());
  const std::string bare(lib::service_bare_domain());
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::string> opened;  // nothing: refused with `error`
    std::string error;
  };
  const std::vector<Case> cases = {
      {"www host", "https://" + www + "/fr/oauth-browser?provider=google",
       "https://" + www + "/fr/oauth-browser?provider=google", ""},
      {"letter case of the path kept", "https://" + bare + "/FR/OAuth-Browser",
       "https://" + bare + "/FR/OAuth-Browser", ""},
      {"blanks stripped", "  https://" + bare + "/oauth-browser  ",
       "https://" + bare + "/oauth-browser", ""},
      {"sign-in marker alone", "https://" + bare + "/fr/sign-in?system_oauth=1", std::nullopt,
       "invalid_oauth_url"},
      {"plain http", "http://" + bare + "/fr/oauth-browser", std::nullopt, "invalid_oauth_url"},
      {"other host", "https://evil.example/fr/oauth-browser", std::nullopt, "invalid_oauth_url"},
      {"sub-domain", "https://x." + bare + "/fr/oauth-browser", std::nullopt, "invalid_oauth_url"},
      {"no scheme", "fr/oauth-browser", std::nullopt, "relative URL without a base"},
      {"empty", "", std::nullopt, "relative URL without a base"},
      {"bad port", "https://" + bare + ":99999/oauth-browser", std::nullopt, "invalid port number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> opened;
    // The opener only records the URL. A refused URL must never reach it.
    auto done = lib::open_oauth_browser(c.url, [&](std::string_view u) { opened.emplace_back(u); });
    if (c.opened) {
      EXPECT_TRUE(done.ok()) << done.error();
      EXPECT_EQ(opened, std::vector<std::string>{*c.opened});
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error(), c.error);
      EXPECT_TRUE(opened.empty());
    }
  }
}

// The scheme is matched whatever its letter case. Host, user info, port and fragment are dropped,
// and the path and query go onto the service origin; an empty query "?" is kept.
// "vostrel:fr/rooms" gains a leading slash, and encoded slashes stay encoded, so the target cannot
// name another host.
TEST(DeepLinks, TargetAddress) {
  const std::string origin = service_origin();
  struct Case {
    std::string link;
    std::optional<std::string> target;
  };
  const std::vector<Case> cases = {
      {"vostrel://localhost", origin + "/"},
      {"vostrel://host/fr/sso-callback/desktop?code=x#frag",
       origin + "/fr/sso-callback/desktop?code=x"},
      {"VOSTREL://user:pw@evil.example:99/a?", origin + "/a?"},
      {"vostrel:fr/rooms", origin + "/fr/rooms"},
      {"vostrel:%2F%2Fevil.example/x", origin + "/%2F%2Fevil.example/x"},
      {"https://" + std::string(lib::service_bare_domain()) + "/x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    auto url = web::Url::parse(c.link);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(lib::deep_link_target(url.value()), c.target);
  }
}

TEST(DeepLinks, PayloadIsDroppedWholeOnAnyBadElement) {
  EXPECT_EQ(lib::deep_link_payload_urls(nlohmann::json::array({"vostrel://a", "not a url"})),
            std::nullopt);
  EXPECT_EQ(lib::deep_link_payload_urls(nlohmann::json::array({"vostrel://a", 5})), std::nullopt);
  EXPECT_EQ(lib::deep_link_payload_urls(nlohmann::json("vostrel://a")), std::nullopt);
  auto urls = lib::deep_link_payload_urls(nlohmann::json::array({"vostrel://a", "https://b/"}));
  ASSERT_TRUE(urls.has_value());
  EXPECT_EQ(urls->size(), 2u);
}

TEST(DeepLinks, ScriptsQuoteTheirUrlAsJson) {
  // The URL is written as a JSON string literal, so quotes, backslashes and line ends are escaped.
  EXPECT_EQ(lib::deep_link_replace_script("https://x/a\"b\\c\n/d"),
            R"(window.location.replace("https://x/a\"b\\c\n/d"))");
  EXPECT_EQ(lib::home_script(), "window.location.href = \"" + service_origin() + "/fr/rooms\"");
}

// Links delivered while running reach the main window: shown, loaded, focused; other schemes
// are skipped, a bad payload does nothing, and the start-up links are handled once.
TEST(DeepLinks, DeliveredToTheMainWindow) {
  FakeBackend fake;
  // A link delivered before the app is ready is handled once during start-up, as at_start shows.
  fake.before_ready = [](shell::BackendHost& host) {
    host.on_open_urls({"vostrel://localhost/fr/start"});
  };
  FakeApp application(fake);
  application.builder.plugin(plugins::deep_link_plugin());
  application.setup(lib::setup_app);
  const shell::AppHandle& app = application.app;
  std::vector<std::string> at_start;
  Result<void> home;
  // A link whose target is past 32 KiB loads nothing; one of 32 KiB exactly, and the links
  // around them, still load.
  const std::string padding(32 * 1024 - (service_origin().size() + 2), 'a');
  fake.while_running = [&](FakeBackend& f, shell::BackendHost& host) {
    // Start-up actions are kept aside and cleared, so the later list holds only what happens while
    // running.
    at_start = f.actions;
    f.actions.clear();
    // The sso-callback link loads through location.replace in an eval; plain links use navigate.
    // The over-long link leaves no action at all, not even a show.
    host.on_open_urls({"vostrel://localhost/fr/sso-callback/desktop?code=x",
                       "vostrel://h/sso-callback?" + padding + "a", "vostrel://h",
                       "vostrel://h/?" + padding});
    (void)app.emit(plugins::kNewUrlEvent, nlohmann::json::array({"vostrel://a", 5}));
    // Going home evaluates home_script and then focuses, with no show first.
    home = lib::navigate_main_to_home(app);
    f.drain();
    f.quit(0);
  };
  ASSERT_TRUE(application.run().ok());
  const std::string origin = service_origin();
  // At start: the main window, the tray, then the start-up link shown, loaded and focused.
  EXPECT_EQ(at_start,
            (std::vector<std::string>{"create main", "tray", "show main",
                                      "navigate main " + origin + "/fr/start", "focus main"}));
  EXPECT_TRUE(home.ok());
  EXPECT_EQ(
      fake.actions,
      (std::vector<std::string>{
          "show main",
          "eval main window.location.replace(\"" + origin + "/fr/sso-callback/desktop?code=x\")",
          "focus main", "show main", "navigate main " + origin + "/", "focus main",
          "show main", "navigate main " + origin + "/?" + padding, "focus main",
          "eval main window.location.href = \"" + origin + "/fr/rooms\"", "focus main"}));
}

// The fake refuses loads in "main". The link still shows the window, but there is no navigation or
// focus, and going home answers with the shell's refusal text.
TEST(DeepLinks, RefusedLoadsAreNotFocusedAndHomeAnswersTheShellsText) {
  FakeBackend fake;
  fake.refusing.insert("main");
  FakeApp application(fake);
  application.builder.plugin(plugins::deep_link_plugin());
  application.setup(lib::setup_app);
  const shell::AppHandle& app = application.app;
  Result<void> home;
  fake.while_running = [&](FakeBackend& f, shell::BackendHost& host) {
    host.on_open_urls({"vostrel://localhost/x"});
    home = lib::navigate_main_to_home(app);
    f.quit(0);
  };
  ASSERT_TRUE(application.run().ok());
  EXPECT_EQ(fake.actions, (std::vector<std::string>{"create main", "tray", "show main"}));
  ASSERT_FALSE(home.ok());
  EXPECT_EQ(home.error(), "the web view refused");
}

}  // namespace
}  // namespace vostrel
