// The gate: who may call which command, the refusal text, the invoke key, deny grants, how an
// admitted call names its command, and the argument texts commands give after routing.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "acl_test_support.h"
#include "context/acl_literals.h"
#include "context/command_gate.h"

namespace vostrel::context {
namespace {

using namespace vostrel::context::testing;

// The gate is built with this key (see gate()), and pass sends it by default. The wrong-key tests
// keep its first 19 characters and replace the last with "E", which gives a key of the same length
// that differs in one byte.
constexpr std::string_view kInvokeKey = "0123456789abcdefABCD";

// One row for expect_decisions: the command key, the caller URL and the window label it is called
// from, and the origins of the grants expected, in order, with "local" standing for the local
// origin.
struct CallerCase {
  std::string name;
  std::string key;
  std::string caller;
  std::string window;
  std::vector<std::string> admitted_with;  // empty: refused with "not allowed by ACL"
};

// One call's way through the gate: the decision, and what the page saw of the call.
struct Passed {
  std::shared_ptr<PageSide> page = std::make_shared<PageSide>();
  // Exactly one of Dropped, Admitted or Refused, as the checks below read it.
  GateDecision decision;

  bool dropped() const { return std::holds_alternative<Dropped>(decision); }
  // Returns a pointer into decision, valid only while this Passed lives and is not reassigned.
  InvokedCommand* admitted() {
    auto* admitted = std::get_if<Admitted>(&decision);
    return admitted != nullptr ? &admitted->call : nullptr;
  }
  // The refusal answered as the shell answers it, through the call's own answer; what the
  // page then holds. Null when the call was not refused.
  nlohmann::json refusal() {
    // A refused call carries its own answer and text; rejecting through that answer sends the text
    // the way the shell would. Since an answer settles once, calling this again leaves the page's
    // value unchanged.
    auto* refused = std::get_if<Refused>(&decision);
    if (refused == nullptr) return nullptr;
    refused->answer.reject(refused->text);
    return page->value;
  }
};

// Fixture holding the authority and caller rules that every pass builds its gate from.
class GateTest : public ::testing::Test {
 protected:
  // Runs one call through the gate, its arguments as the IPC channel delivered them (their text
  // kept by the caller).
  Passed pass(std::string key, std::string_view caller, UnreadArguments arguments = {"{}"},
              std::string window = "main", std::string webview = "main",
              std::string_view invoke_key = kInvokeKey) {
    // make_call gets the page side so the call's answer writes into it. The gate is made fresh for
    // each call, so later changes to rules_ or authority_ apply to the next pass.
    Passed passed;
    const web::Url caller_url = url(caller);
    passed.decision =
        pass_command_gate(gate(), make_call(std::move(key), caller_url, invoke_key, passed.page,
                                            arguments, window, webview));
    return passed;
  }
  // Sends "{}" as the arguments; only whether the call was admitted matters here.
  bool admitted(std::string key, std::string_view caller, std::string window = "main",
                std::string webview = "main") {
    return pass(std::move(key), caller, {"{}"}, std::move(window), std::move(webview)).admitted() !=
           nullptr;
  }

  nlohmann::json refusal(std::string key, std::string_view caller) {
    return pass(std::move(key), caller).refusal();
  }

  // Built on each call from the current members instead of being kept, so tests that edit rules_
  // or swap authority_ need no rebuild.
  CommandGate gate() { return CommandGate{authority_, rules_, kInvokeKey}; }

  // The origins (pattern text, or "local") of the grants an admitted call carries.
  static std::vector<std::string> origins(std::span<const CommandGrant> grants) {
    std::vector<std::string> texts;
    for (const CommandGrant& grant : grants) {
      // Local grants have no pattern, so they are named "local"; every other grant is named by its
      // pattern text, which pattern() must then provide.
      texts.push_back(grant.origin().is_local() ? "local" : grant.origin().pattern()->pattern_text);
    }
    return texts;
  }

  // Runs each case in its window and checks the refusal, or the grants the admitted call
  // carries on to its command.
  void expect_decisions(const std::vector<CallerCase>& cases) {
    for (const CallerCase& c : cases) {
      SCOPED_TRACE(c.name);
      Passed passed = pass(c.key, c.caller, {"{}"}, c.window);
      if (c.admitted_with.empty()) {
        EXPECT_EQ(passed.admitted(), nullptr);
        // A refusal always carries "Command <key> not allowed by ACL", with the key exactly as it
        // was sent.
        EXPECT_EQ(passed.refusal(), nlohmann::json("Command " + c.key + " not allowed by ACL"));
        // The gate answers a refused call exactly once, and as a rejection rather than a
        // resolution.
        EXPECT_EQ(passed.page->answers, 1);
        EXPECT_FALSE(passed.page->resolved);
      } else {
        InvokedCommand* call = passed.admitted();
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(origins(call->matching_grants), c.admitted_with);
        // Admitted with the grants listed in the case and in that order; duplicates count, as for
        // the event keys.
        EXPECT_FALSE(passed.page->answered);  // the command answers, not the gate
      }
    }
  }

  // The table compiled into the build; BuiltTableGateTest replaces it with tables of its own.
  CommandAuthority authority_ = built_in_authority();
  // The local origin, no base URL and no custom schemes; CustomSchemesServedToWebViewsAreLocal
  // fills in the schemes.
  CallerRules rules_{local_origin(), std::nullopt, {}};
};

std::string service() { return str(kServiceOrigin); }
std::string www() { return "https://" + str(kWwwHost); }
// The wildcard pattern text as it appears in grants for subdomains of the service domain.
std::string sub() { return "https://*." + str(kServiceDomain); }
// The loopback host on port 3000, the only port the development grants name.
std::string dev_host() { return "http://" + str(kLoopbackHost) + ":3000"; }
std::string dev_ip() { return "http://" + str(kLoopbackIpv4) + ":3000"; }

TEST_F(GateTest, DecidesByOriginWindowAndKey) {
  const std::string domain = str(kServiceDomain);
  std::string upper = domain;
  // Upper-casing the whole domain checks that host matching ignores case: the capitalised caller
  // gets the service grant.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Points to note: the www host fits two grants (its own and the subdomain wildcard); "x" joined
  // onto the domain is not a subdomain; user info and an explicit 443 do not matter; window labels
  // must equal "main" exactly; and keys are matched case-sensitively with no trimming.
  expect_decisions({
      {"start page", "updater_get_status", str(kLocalOrigin) + "/index.html", "main", {"local"}},
      {"local origin on another port",
       "pick_ad_image",
       str(kLocalOrigin) + ":8080/",
       "main",
       {"local"}},
      {"service origin", "pick_ad_image", service() + "/fr/rooms?q=1#top", "main", {service()}},
      {"service origin with user info",
       "pick_ad_image",
       "https://u:p@" + domain + "/",
       "main",
       {service()}},
      {"www host", "pick_ad_image", www() + "/", "main", {www(), sub()}},
      {"subdomain", "pick_ad_image", "https://app." + domain + "/", "main", {sub()}},
      {"deeper subdomain", "pick_ad_image", "https://a.b." + domain + "/", "main", {sub()}},
      {"domain with a letter prefixed", "pick_ad_image", "https://x" + domain + "/", "main", {}},
      {"http on the service domain", "pick_ad_image", "http://" + domain + "/", "main", {}},
      {"dev origin on 3001",
       "pick_ad_image",
       "http://" + str(kLoopbackHost) + ":3001/",
       "main",
       {}},
      {"dev origin on the default port",
       "pick_ad_image",
       "http://" + str(kLoopbackHost) + "/",
       "main",
       {}},
      {"dev origin over https",
       "pick_ad_image",
       "https://" + str(kLoopbackHost) + ":3000/",
       "main",
       {}},
      {"capitalised host", "pick_ad_image", "https://" + upper + "/fr/rooms", "main", {service()}},
      {"explicit port 443", "pick_ad_image", "https://" + domain + ":443/", "main", {service()}},
      {"other https port", "pick_ad_image", "https://" + domain + ":8443/", "main", {}},
      {"window Main", "pick_ad_image", service() + "/", "Main", {}},
      {"window main with a space", "pick_ad_image", service() + "/", "main ", {}},
      {"window mainframe", "pick_ad_image", service() + "/", "mainframe", {}},
      {"local page in another window", "updater_get_status", str(kLocalOrigin) + "/", "other", {}},
      {"event key holds its grants twice",
       "plugin:event|listen",
       service() + "/",
       "main",
       {service(), service()}},
      {"window query", "plugin:window|title", service() + "/", "main", {service()}},
      {"window maximize toggle",
       "plugin:window|internal_toggle_maximize",
       service() + "/",
       "main",
       {service()}},
      {"window setter", "plugin:window|set_title", service() + "/", "main", {}},
      {"browsing data",
       "plugin:webview|clear_all_browsing_data",
       service() + "/",
       "main",
       {service()}},
      {"shell version query",
       str(kShellVersionCommand),
       str(kLocalOrigin) + "/",
       "main",
       {"local"}},
      {"home from the start page",
       "open_vostrel_home",
       str(kLocalOrigin) + "/index.html",
       "main",
       {}},
      {"home from the service", "open_vostrel_home", service() + "/", "main", {}},
      {"opener path", "plugin:opener|open_path", service() + "/", "main", {}},
      {"opener without bar", "plugin:opener", service() + "/", "main", {}},
      {"core prefix kept", "plugin:core:window|title", service() + "/", "main", {}},
      {"core prefix bare", "core:window|title", service() + "/", "main", {}},
      {"capital letter", "plugin:Window|title", service() + "/", "main", {}},
      {"capital command", "Pick_ad_image", service() + "/", "main", {}},
      {"trailing space", "pick_ad_image ", service() + "/", "main", {}},
      {"unknown application command from local",
       "no_such_command",
       str(kLocalOrigin) + "/",
       "main",
       {}},
      {"deep-link register", "plugin:deep-link|register", service() + "/", "main", {}},
  });
}

// A development tree: pages served on the loopback port 3000 reach the commands in window "main".
TEST_F(GateTest, DevelopmentOriginsAdmittedInBuildsConfiguredWithThem) {
  // Skipped with the shared message when the build leaves the development origins out.
  if (!kDevelopmentOrigins) GTEST_SKIP() << kNeedsDevelopmentOrigins;
  expect_decisions({
      {"dev origin on 3000", "pick_ad_image", dev_host() + "/app", "main", {dev_host()}},
      {"dev address on 3000", "pick_ad_image", dev_ip() + "/", "main", {dev_ip()}},
      {"dev address, event key",
       "plugin:event|listen",
       dev_ip() + "/",
       "main",
       {dev_ip(), dev_ip()}},
      {"dev origin in another window", "pick_ad_image", dev_host() + "/", "other", {}},
  });
}

// The shipped build: a local program serving port 3000 reaches no command.
TEST_F(GateTest, DevelopmentOriginsRefusedInBuildsWithoutThem) {
  // The mirror of the test above; it runs only in builds without development origins.
  if (kDevelopmentOrigins) GTEST_SKIP() << "holds in a build without development origins";
  expect_decisions({
      {"dev origin on 3000", "pick_ad_image", dev_host() + "/app", "main", {}},
      {"dev address on 3000", "pick_ad_image", dev_ip() + "/", "main", {}},
      {"dev address, event key", "plugin:event|listen", dev_ip() + "/", "main", {}},
      {"dev origin, shell version", str(kShellVersionCommand), dev_host() + "/", "main", {}},
  });
}

// Every key of the table, from each caller of the capability (six with the development origins,
// four without): admitted in window "main" with that caller's grants (twice over for the event
// keys), refused in any other window.
TEST_F(GateTest, EveryKeyFitsTheCapabilityCallersInWindowMainOnly) {
  const web::Url service_url = url(service() + "/fr/rooms");
  const web::Url www_url = url(www() + "/");
  const web::Url sub_url = url("https://app." + str(kServiceDomain) + "/");
  const web::Url dev_host_url = url(dev_host() + "/");
  const web::Url dev_ip_url = url(dev_ip() + "/");
  const web::Url elsewhere_url = url("https://example.org/");
  // grants is how many grants one key yields for this caller in window "main", before event keys
  // double it.
  struct Caller {
    std::string name;
    CallerOrigin origin;
    std::size_t grants;
  };
  // www fits two grants, its own and the subdomain wildcard. The two loopback callers get one
  // grant only when the build has development origins, and an unrelated origin gets none.
  const Caller callers[] = {
      {"local", CallerOrigin::local(), 1},
      {"service", CallerOrigin::remote(service_url), 1},
      {"www", CallerOrigin::remote(www_url), 2},
      {"subdomain", CallerOrigin::remote(sub_url), 1},
      {"dev host", CallerOrigin::remote(dev_host_url), kDevelopmentOrigins ? 1u : 0u},
      {"dev address", CallerOrigin::remote(dev_ip_url), kDevelopmentOrigins ? 1u : 0u},
      {"elsewhere", CallerOrigin::remote(elsewhere_url), 0},
  };
  // Checks the table holds every key, so the loop below covers them all.
  ASSERT_EQ(authority_.table().allow_table.size(), kCommandKeyCount);
  for (const auto& [key, table_grants] : authority_.table().allow_table) {
    // rfind with a start position of 0 is a prefix test. Event keys hold each grant twice, so for
    // example www calling an event key expects 2 × 2 = 4 grants.
    const std::size_t repeats = key.rfind("plugin:event|", 0) == 0 ? 2 : 1;
    for (const Caller& caller : callers) {
      SCOPED_TRACE(key + " from " + caller.name);
      // The same label goes in as both window and webview; only "main" fits.
      EXPECT_EQ(authority_.matching_grants(key, "main", "main", caller.origin).size(),
                caller.grants * repeats);
      // Labels close to "main" (capitalised, padded, extended) and the empty label all fit
      // nothing, for every caller.
      for (const char* window : {"Main", "main ", "mainframe", "other", ""}) {
        EXPECT_TRUE(authority_.matching_grants(key, window, window, caller.origin).empty())
            << window;
      }
    }
  }
}

TEST_F(GateTest, RefusedPluginCommandGoesNoFurther) {
  Passed passed = pass("plugin:opener|open_path", service() + "/");
  EXPECT_EQ(passed.admitted(), nullptr);
  // The refusal names the full plug-in key, prefix and bar included.
  EXPECT_EQ(passed.refusal(), "Command plugin:opener|open_path not allowed by ACL");
}

TEST_F(GateTest, AdmittedCallsCarryNamesForTheirCommand) {
  Passed plugin = pass("plugin:opener|open_url", service() + "/");
  ASSERT_NE(plugin.admitted(), nullptr);
  EXPECT_TRUE(plugin.admitted()->is_plugin_command());
  // A plug-in key splits into plug-in and command names, while key() keeps the text as sent.
  EXPECT_EQ(plugin.admitted()->name(), "open_url");
  EXPECT_EQ(plugin.admitted()->plugin_name(), "opener");
  EXPECT_EQ(plugin.admitted()->key(), "plugin:opener|open_url");

  Passed application = pass("pick_ad_image", service() + "/");
  ASSERT_NE(application.admitted(), nullptr);
  EXPECT_FALSE(application.admitted()->is_plugin_command());
  EXPECT_EQ(application.admitted()->name(), "pick_ad_image");
  EXPECT_EQ(application.admitted()->key(), "pick_ad_image");
  // Application commands are routed under the application's own plug-in name, and their name is
  // the whole key.
  EXPECT_EQ(application.admitted()->plugin_name(), kAppPluginName);
}

// How a key splits into the plug-in name and the command name that routing uses.
TEST(CommandKeyTest, SplitsPluginKeysAtTheFirstBars) {
  // A split case: the key text, whether it counts as a plug-in key, and the names expected from
  // it.
  struct Case {
    std::string key;
    bool plugin;
    std::string plugin_name;  // "__app-acl__" for an application command
    std::string name;
  };
  // Only the exact lowercase prefix "plugin:" marks a plug-in key. The plug-in name runs up to the
  // first bar, so it may itself hold a colon ("core:window"), and the command name runs to the
  // next bar, so "a|b|c" gives "b". Any other key becomes an application command named by the
  // whole text, even the empty key.
  const Case cases[] = {
      {"plugin:opener|open_url", true, "opener", "open_url"},
      {"plugin:opener", true, "opener", ""},
      {"plugin:opener|", true, "opener", ""},
      {"plugin:a|b|c", true, "a", "b"},
      {"plugin:|x", true, "", "x"},
      {"plugin:", true, "", ""},
      {"plugin:core:window|title", true, "core:window", "title"},
      {"plugin", false, str(kAppPluginName), "plugin"},
      {"Plugin:opener|open_url", false, str(kAppPluginName), "Plugin:opener|open_url"},
      {"core:window|title", false, str(kAppPluginName), "core:window|title"},
      {"pick_ad_image", false, str(kAppPluginName), "pick_ad_image"},
      {"", false, str(kAppPluginName), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The call is built straight from the parsed key, with an empty answer and no grants, so only
    // the naming is tested.
    const InvokedCommand call = invoked_command(std::string(c.key), CommandKey::parse(c.key),
                                                {"{}"}, CallAnswer(), {});
    EXPECT_EQ(call.is_plugin_command(), c.plugin);
    EXPECT_EQ(call.plugin_name(), c.plugin_name);
    EXPECT_EQ(call.name(), c.name);
    EXPECT_EQ(call.key(), c.key);
  }
}

TEST_F(GateTest, ChannelFetchPassesWithoutGrants) {
  // The channel fetch command is admitted from an origin with no grants at all, and carries none
  // on to its handler.
  Passed passed = pass(str(kChannelFetchCommand), "https://elsewhere.example/");
  ASSERT_NE(passed.admitted(), nullptr);
  EXPECT_EQ(passed.admitted()->plugin_name(), "__channel__");
  EXPECT_EQ(passed.admitted()->name(), "fetch");
  EXPECT_TRUE(passed.admitted()->matching_grants.empty());
}

TEST_F(GateTest, WrongInvokeKeyDropsTheCallWithOneLine) {
  // Three wrong keys: one of the same length differing in its last byte, the empty key, and the
  // right key with one byte added.
  const std::string wrong_last = str(kInvokeKey.substr(0, 19)) + "E";
  for (const std::string& sent : {wrong_last, std::string(), str(kInvokeKey) + "x"}) {
    SCOPED_TRACE(sent);
    ::testing::internal::CaptureStderr();
    const Passed passed = pass("pick_ad_image", service() + "/", {"{}"}, "main", "main", sent);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(passed.dropped());
    // A dropped call gets no answer of any kind, not even a rejection.
    EXPECT_FALSE(passed.page->answered);
    // The log holds the fixed line alone, on one line.
    EXPECT_EQ(err, kWrongInvokeKeyLine);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    // Neither the expected key nor the key sent shows up in the log. The empty key is skipped
    // because find("") always matches at 0.
    EXPECT_EQ(err.find(kInvokeKey), std::string::npos);
    if (!sent.empty()) {
      EXPECT_EQ(err.find(sent), std::string::npos);
    }
  }
}

// A wrong invoke key comes before every other outcome: calls that would be refused, or admitted
// to a command that then fails, are dropped unanswered all the same.
TEST_F(GateTest, WrongInvokeKeyComesBeforeEveryOtherOutcome) {
  // refusal holds what the right key leads to; empty means admitted, even where the command would
  // fail later.
  struct Case {
    std::string name;
    std::string key;
    std::string caller;
    std::string window;
    std::string arguments;  // JSON text
    std::string refusal;  // with the right invoke key; empty: admitted
  };
  const Case cases[] = {
      {"not granted", "open_vostrel_home", str(kLocalOrigin) + "/index.html", "main", "{}",
       "Command open_vostrel_home not allowed by ACL"},
      {"wrong window", "pick_ad_image", service() + "/", "other", "{}",
       "Command pick_ad_image not allowed by ACL"},
      {"no such plug-in", "plugin:path|join", service() + "/", "main", "{}", ""},
      {"unknown to the plug-in", "plugin:dialog|message", service() + "/", "main", "{}", ""},
      {"argument error", "open_oauth_browser", service() + "/", "main", "{}", ""},
      {"arguments past the limits", "open_oauth_browser", service() + "/", "main",
       std::string(200, '['), ""},
  };
  const std::string wrong = str(kInvokeKey.substr(0, 19)) + "E";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs each case first with the right key to establish its normal outcome, then again with the
    // wrong one.
    Passed right = pass(c.key, c.caller, {c.arguments}, c.window);
    if (c.refusal.empty()) {
      EXPECT_NE(right.admitted(), nullptr);
    } else {
      EXPECT_EQ(right.refusal(), nlohmann::json(c.refusal));
    }
    ::testing::internal::CaptureStderr();
    // The window label is passed as the webview label as well, as pass does by default.
    const Passed dropped = pass(c.key, c.caller, {c.arguments}, c.window, c.window, wrong);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), kWrongInvokeKeyLine);
    EXPECT_TRUE(dropped.dropped());
    EXPECT_FALSE(dropped.page->answered);
  }
}

// The gate decides without the arguments: a call that it drops or refuses is decided whatever
// they hold, and an admitted call carries them on unread. The command that takes it reads them
// (read_arguments), and those that cannot be read within the limits answer the call with the
// reader's text.
TEST_F(GateTest, DecidesWithoutReadingTheArguments) {
  // 200 nested arrays, well past the reader's 128-level limit.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // 17 << 20 = 17,825,792 bytes, more than the 16 MiB (16,777,216 byte) limit.
  const std::string too_large((17u << 20), ' ');
  struct Payload {
    const char* name;
    // The second field is set for the cases named as bytes payloads; the third is set only for the
    // case named as left in the page's process, whose text is empty.
    UnreadArguments unread;
    std::string error;  // for an admitted call
  };
  const Payload payloads[] = {
      {"200 levels", {deep, false}, "IPC payload nests deeper than 128 levels"},
      {"17 MiB", {too_large, false}, "IPC payload exceeds the 16 MiB limit"},
      {"17 MiB of bytes", {too_large, true}, "IPC payload exceeds the 16 MiB limit"},
      {"17 MiB left in the page's process", {"", false, true},
       "IPC payload exceeds the 16 MiB limit"},
      {"not JSON", {"{", false}, "IPC payload is not valid JSON"},
  };
  struct Caller {
    const char* name;
    std::string key;
    std::string caller;
    std::string window;
    std::string refusal;  // empty: admitted
  };
  // Four callers the gate refuses for different reasons and one it admits; each meets all five
  // payloads, 25 runs in all.
  const Caller callers[] = {
      {"known to the dispatcher, granted to no page", "open_vostrel_home",
       str(kLocalOrigin) + "/index.html", "main", "Command open_vostrel_home not allowed by ACL"},
      {"plug-in command the table does not hold", "plugin:opener|open_path", service() + "/",
       "main", "Command plugin:opener|open_path not allowed by ACL"},
      {"granted, from another window", "pick_ad_image", service() + "/", "other",
       "Command pick_ad_image not allowed by ACL"},
      {"granted, from another origin", "pick_ad_image", "https://elsewhere.example/", "main",
       "Command pick_ad_image not allowed by ACL"},
      {"admitted", "open_oauth_browser", service() + "/", "main", ""},
  };
  const std::string wrong = str(kInvokeKey.substr(0, 19)) + "E";
  for (const Caller& c : callers) {
    for (const Payload& p : payloads) {
      SCOPED_TRACE(std::string(c.name) + ", " + p.name);
      Passed passed = pass(c.key, c.caller, p.unread, c.window);
      if (c.refusal.empty()) {
        ASSERT_NE(passed.admitted(), nullptr);
        EXPECT_FALSE(passed.page->answered);
        // The admitted call reaches read_arguments unread; the read fails, and the reader's text
        // is what the page receives.
        EXPECT_FALSE(read_arguments(*passed.admitted()));
        EXPECT_EQ(passed.page->value, nlohmann::json(p.error));
      } else {
        EXPECT_EQ(passed.admitted(), nullptr);
        EXPECT_EQ(passed.refusal(), nlohmann::json(c.refusal));
      }
      // Admitted or refused, the page is answered exactly once: by the reader's failure, or by the
      // refusal.
      EXPECT_EQ(passed.page->answers, 1);

      ::testing::internal::CaptureStderr();
      const Passed dropped = pass(c.key, c.caller, p.unread, c.window, c.window, wrong);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), kWrongInvokeKeyLine);
      EXPECT_TRUE(dropped.dropped());
      EXPECT_FALSE(dropped.page->answered);
    }
  }

  // Readable arguments are read once, and stay with the call.
  Passed json_call =
      pass("open_oauth_browser", service() + "/", {R"({"url":"https://a.example/"})"});
  ASSERT_NE(json_call.admitted(), nullptr);
  EXPECT_TRUE(read_arguments(*json_call.admitted()));
  EXPECT_FALSE(json_call.admitted()->unread_arguments.has_value());
  EXPECT_TRUE(read_arguments(*json_call.admitted()));
  EXPECT_EQ(std::get<nlohmann::json>(json_call.admitted()->arguments),
            nlohmann::json({{"url", "https://a.example/"}}));
  EXPECT_EQ(json_call.admitted()->matching_grants.size(), 1u);
  // A bytes payload is kept verbatim as RawBytes even when it is not JSON.
  Passed bytes_call = pass("open_oauth_browser", service() + "/", {"\x01{", true});
  ASSERT_NE(bytes_call.admitted(), nullptr);
  EXPECT_TRUE(read_arguments(*bytes_call.admitted()));
  EXPECT_EQ(std::get<RawBytes>(bytes_call.admitted()->arguments).bytes, "\x01{");
  // Reading arguments that succeed answers nothing; the command answers later.
  EXPECT_FALSE(json_call.page->answered || bytes_call.page->answered);
}

// A text reaches the page as its JSON string, escaped where JSON escapes: every byte that
// escaping or replacing touches, wherever it stands.
TEST(RefusalTextTest, RejectsWithTheTextsJsonString) {
  // Sizes 1 to 40, every position, eight bytes each: 820 positions × 8 = 6,560 rejections, each
  // compared with the JSON string nlohmann would produce for the same text.
  for (std::size_t size = 1; size <= 40; ++size) {
    const std::string plain(size, 'a');
    for (std::size_t at = 0; at < size; ++at) {
      for (const char byte : {'a', '\0', '\x1f', '"', '\\', '\x7f', '\x80', '\xff'}) {
        std::string text = plain;
        text[at] = byte;
        std::optional<PageReply> sent;
        // The sink keeps the last reply sent, so a second send would show up as a changed value.
        CallAnswer answer([&](std::optional<PageReply> reply) { sent = std::move(reply); });
        answer.reject(text);
        ASSERT_TRUE(sent.has_value());
        EXPECT_FALSE(sent->resolved);
        EXPECT_EQ(sent->json, to_json_text(nlohmann::json(text))) << size << " at " << at;
      }
    }
  }
  std::optional<PageReply> sent;
  CallAnswer answer([&](std::optional<PageReply> reply) { sent = std::move(reply); });
  // not_allowed_text builds the same "Command <key> not allowed by ACL" wording, with the key's
  // bars and colons written unchanged inside the JSON string.
  answer.reject(not_allowed_text("a|b:c"));
  EXPECT_EQ(sent->json, R"("Command a|b:c not allowed by ACL")");
  answer.reject("again");  // settled once: nothing more is sent
  EXPECT_EQ(sent->json, R"("Command a|b:c not allowed by ACL")");
  // A default-constructed answer has no sink.
  CallAnswer gone;
  gone.reject("text");  // nothing to answer, nothing happens
}

// An answer dropped unsettled, or moved over, ends its call with nothing the page can read.
TEST(CallAnswerTest, DroppedUnsettledSendsNothingReadable) {
  int dropped = 0, replies = 0;
  // Counts a send without a reply as dropped and a send with one as a reply.
  auto sink = [&](std::optional<PageReply> reply) { ++(reply ? replies : dropped); };
  { CallAnswer answer(sink); }
  EXPECT_EQ(dropped, 1);
  {
    CallAnswer answer(sink);
    CallAnswer moved = std::move(answer);
    EXPECT_FALSE(answer);  // moved from: empty
    // Assigning over an unsettled answer drops it, so dropped goes to 2.
    moved = CallAnswer(sink);  // the answer it held is dropped
    EXPECT_EQ(dropped, 2);
    // Settled by resolve, so leaving the scope drops nothing more: dropped stays at 2 and replies
    // is 1.
    moved.resolve(nullptr);
  }
  EXPECT_EQ(dropped, 2);
  EXPECT_EQ(replies, 1);
}

TEST(InvokeKeyTest, ComparesBytesExactly) {
  EXPECT_TRUE(invoke_key_matches("abc", "abc"));
  EXPECT_FALSE(invoke_key_matches("abd", "abc"));
  EXPECT_FALSE(invoke_key_matches("ab", "abc"));
  EXPECT_FALSE(invoke_key_matches("ABC", "abc"));
  EXPECT_FALSE(invoke_key_matches("", "abc"));
  // A difference in any byte counts, at every length.
  const std::string key = "0123456789abcdefABCD";
  EXPECT_TRUE(invoke_key_matches(key, key));
  for (std::size_t at = 0; at < key.size(); ++at) {
    std::string other = key;
    // Flipping the top bit changes one byte at each position in turn; every such key must fail.
    other[at] = static_cast<char>(other[at] ^ 0x80);
    EXPECT_FALSE(invoke_key_matches(other, key)) << at;
  }
  // Lengths 0 through 33, cut from the key written twice (40 characters); at length 0 the empty
  // key matches the empty expected key.
  for (std::size_t size = 0; size <= 33; ++size) {
    const std::string expected = std::string(key + key).substr(0, size);
    EXPECT_TRUE(invoke_key_matches(std::string(expected), expected)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = expected;
      // Flips only the lowest bit, the smallest change a byte can take.
      other[at] = static_cast<char>(other[at] ^ 0x01);
      EXPECT_FALSE(invoke_key_matches(other, expected)) << size << " at " << at;
    }
  }
}

TEST_F(GateTest, CustomSchemesServedToWebViewsAreLocal) {
  // The gate is rebuilt on every pass, so these schemes take effect for the calls below.
  rules_.custom_schemes = {"vostrel-app", "vostrel-ipc"};
  Passed ipc = pass("updater_check", "vostrel-ipc://localhost/");
  ASSERT_NE(ipc.admitted(), nullptr);
  EXPECT_EQ(origins(ipc.admitted()->matching_grants), std::vector<std::string>{"local"});
  // A listed scheme makes the caller local whatever the host.
  EXPECT_TRUE(admitted("updater_check", "vostrel-app://other-host/"));
  // A scheme not in the list leaves the page non-local, and it has no grant for updater_check.
  EXPECT_EQ(pass("updater_check", "other-scheme://localhost/").refusal(),
            "Command updater_check not allowed by ACL");
}

TEST(CallerOriginTest, LocalWhenSchemeAndDomainOrBaseMatch) {
  // No base URL: only the local origin's scheme and domain decide.
  const CallerRules plain{local_origin(), std::nullopt, {}};
  // A base URL: callers with its scheme, host and port are local whatever their path.
  const CallerRules with_base{local_origin(), url("http://127.0.0.1:1430/app/"), {}};
  struct Case {
    std::string caller;
    const CallerRules* rules;
    bool local;
  };
  // The port does not matter against the local origin (":9" is still local), but it does against
  // the base (1431 is not local). Another host on the local scheme, or https on localhost, is not
  // local without custom schemes.
  const Case cases[] = {
      {str(kLocalOrigin) + "/index.html", &plain, true},
      {str(kLocalOrigin) + ":9/x", &plain, true},
      {"vostrel-app://otherhost/", &plain, false},
      {"https://localhost/", &plain, false},
      {"http://127.0.0.1:1430/other", &with_base, true},
      {"http://127.0.0.1:1431/app/", &with_base, false},
      {str(kServiceOrigin) + "/", &plain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    const web::Url caller = url(c.caller);
    EXPECT_EQ(caller_origin(caller, *c.rules).is_local(), c.local);
  }
}

// Tables built here: a deny grant wins over the allow table for the origins it fits, whatever
// the labels; and without the application's manifest, local pages reach application commands
// without grants.
class BuiltTableGateTest : public GateTest {
 protected:
  // The literals are kept in members and the access literal is built from those members, so the
  // table is built from data that outlives this call.
  void use_table(std::vector<GrantLiteral> grants, std::vector<KeyLiteral> allow,
                 std::vector<std::uint16_t> allow_refs, std::vector<KeyLiteral> deny,
                 std::vector<std::uint16_t> deny_refs, bool app_acl_present) {
    grants_ = std::move(grants);
    allow_ = std::move(allow), allow_refs_ = std::move(allow_refs);
    deny_ = std::move(deny), deny_refs_ = std::move(deny_refs);
    // Reading each KeyLiteral's numbers as a start and a count into its refs list: both allow keys
    // reach grants 0 to 2, pick_ad_image's deny entry reaches grant 3 and updater_check's reaches
    // grant 4.
    auto table = build_command_access_table(
        AccessTableLiteral{grants_, allow_refs_, allow_, deny_refs_, deny_});
    ASSERT_TRUE(table.ok()) << table.error();
    // Set after the build, so the flag is controlled by the test rather than by the literals.
    table->app_acl_present = app_acl_present;
    // Replaces the fixture's authority; the next pass builds its gate from this table.
    authority_ = CommandAuthority({}, std::move(table).value());
  }
  static constexpr std::array<std::string_view, 1> kMain{{"main"}};
  static constexpr std::array<std::string_view, 1> kOther{{"other"}};
  std::vector<GrantLiteral> grants_;
  std::vector<KeyLiteral> allow_, deny_;
  std::vector<std::uint16_t> allow_refs_, deny_refs_;
};

TEST_F(BuiltTableGateTest, DenyGrantRefusesOnlyTheOriginsItFits) {
  const std::string service_text = str(kServiceOrigin);
  const std::string www_text = www();
  // Grant 3 (service origin) and grant 4 (local) are labelled only "other" yet deny in window
  // "main": a deny grant applies whatever its labels.
  use_table({GrantLiteral{true, "", kMain, {}, kNoScopeNumber},
             GrantLiteral{false, service_text, kMain, {}, kNoScopeNumber},
             GrantLiteral{false, www_text, kMain, {}, kNoScopeNumber},
             GrantLiteral{false, service_text, kOther, {}, kNoScopeNumber},
             GrantLiteral{true, "", kOther, {}, kNoScopeNumber}},
            {KeyLiteral{"pick_ad_image", 0, 3}, KeyLiteral{"updater_check", 0, 3}}, {0, 1, 2},
            {KeyLiteral{"pick_ad_image", 0, 1}, KeyLiteral{"updater_check", 1, 1}}, {3, 4}, true);
  // The service origin is allowed by grant 1 but denied by grant 3, so it is refused; www fits no
  // deny grant and is admitted through grant 2.
  EXPECT_EQ(refusal("pick_ad_image", service() + "/"), "Command pick_ad_image not allowed by ACL");
  EXPECT_TRUE(admitted("pick_ad_image", www() + "/"));
  EXPECT_TRUE(admitted("updater_check", service() + "/"));
  // updater_check's deny grant fits only the local origin, so the service is admitted and the
  // local page refused.
  EXPECT_EQ(refusal("updater_check", str(kLocalOrigin) + "/"),
            "Command updater_check not allowed by ACL");
}

TEST_F(BuiltTableGateTest, WithoutApplicationManifestLocalPagesPassUnchecked) {
  // The app_acl_present flag is false, while the table holds only a plug-in key granted to the
  // service origin.
  use_table({GrantLiteral{false, str(kServiceOrigin), kMain, {}, kNoScopeNumber}},
            {KeyLiteral{"plugin:window|title", 0, 1}}, {0}, {}, {}, false);
  // A local page reaches an application command without any grant.
  Passed local = pass("pick_ad_image", str(kLocalOrigin) + "/");
  ASSERT_NE(local.admitted(), nullptr);
  EXPECT_TRUE(local.admitted()->matching_grants.empty());
  // Remote origins still need a grant for application commands, even without the application's
  // manifest.
  EXPECT_EQ(refusal("pick_ad_image", service() + "/"), "Command pick_ad_image not allowed by ACL");
  // Plug-in keys are still checked for local pages: the only grant names the service origin.
  EXPECT_EQ(refusal("plugin:window|title", str(kLocalOrigin) + "/"),
            "Command plugin:window|title not allowed by ACL");
  // Not in the table: admitted all the same, so routing answers it, not the refusal.
  Passed unknown = pass("no_such_command", str(kLocalOrigin) + "/");
  ASSERT_NE(unknown.admitted(), nullptr);
  EXPECT_EQ(unknown.admitted()->name(), "no_such_command");
}

TEST_F(BuiltTableGateTest, GrantWithoutLabelPatternsFitsNoCaller) {
  // The empty window-label list means the grant's window side fits no window, and the webview list
  // is empty too.
  use_table({GrantLiteral{false, str(kServiceOrigin), {}, {}, kNoScopeNumber}},
            {KeyLiteral{"pick_ad_image", 0, 1}}, {0}, {}, {}, true);
  EXPECT_EQ(refusal("pick_ad_image", service() + "/"), "Command pick_ad_image not allowed by ACL");
}

TEST_F(BuiltTableGateTest, WebViewPatternsAreTriedBeforeWindowPatterns) {
  // The grant's window patterns are "other" and its webview patterns "panel-*".
  static constexpr std::array<std::string_view, 1> kPanel{{"panel-*"}};
  use_table({GrantLiteral{false, str(kServiceOrigin), kOther, kPanel, kNoScopeNumber}},
            {KeyLiteral{"pick_ad_image", 0, 1}}, {0}, {}, {}, true);
  // Either side fitting admits the call: window "main" with webview "panel-1" passes through the
  // webview pattern, window "other" with webview "main" through the window pattern; with neither
  // fitting the call is refused.
  EXPECT_TRUE(admitted("pick_ad_image", service() + "/", "main", "panel-1"));
  EXPECT_TRUE(admitted("pick_ad_image", service() + "/", "other", "main"));
  EXPECT_FALSE(admitted("pick_ad_image", service() + "/", "main", "main"));
}

// An origin text with a path admits only that path; "/" admits every path, like no path.
TEST_F(BuiltTableGateTest, OriginPathsInGrants) {
  const std::string app = str(kServiceOrigin) + "/app";
  const std::string root = "https://" + str(kWwwHost) + "/";
  use_table({GrantLiteral{false, app, kMain, {}, kNoScopeNumber},
             GrantLiteral{false, root, kMain, {}, kNoScopeNumber}},
            {KeyLiteral{"pick_ad_image", 0, 2}}, {0, 1}, {}, {}, true);
  struct Case {
    std::string caller;
    bool admitted;
  };
  // A path grant needs the exact path: query and fragment are ignored, but a trailing slash or the
  // bare root fails. The grant for "/" admits every path.
  const Case cases[] = {
      {service() + "/app", true},   {service() + "/app?x=1#y", true},
      {service() + "/app/", false}, {service() + "/", false},
      {www() + "/", true},          {www() + "/any/path?q", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    EXPECT_EQ(admitted("pick_ad_image", c.caller), c.admitted);
  }
}

// Argument texts, as the application's commands produce them once the gate admitted the call.
TEST_F(GateTest, ArgumentErrorsNameTheFirstUnreadableArgument) {
  struct Case {
    std::string name;
    std::string key;
    UnreadArguments arguments;
    std::string text;
  };
  // The text carries the argument name twice: once in the wrapper, once in the reader's own
  // message.
  const std::string missing_url =
      "invalid args `url` for command `open_oauth_browser`: command open_oauth_browser missing "
      "required key url";
  // Arguments that are not an object read as a missing key. A bytes payload gets its own message.
  // show_native_notification reads title before body, so the first missing one is named.
  const Case cases[] = {
      {"no url", "open_oauth_browser", {"{}"}, missing_url},
      {"arguments not an object", "open_oauth_browser", {R"(["x"])"}, missing_url},
      {"url a number", "open_oauth_browser", {R"({"url":5})"},
       "invalid args `url` for command `open_oauth_browser`: invalid type: integer `5`, "
       "expected a string"},
      {"bytes payload", "open_oauth_browser", {"abc", true},
       "invalid args `url` for command `open_oauth_browser`: command open_oauth_browser "
       "expected a value for key url but the IPC call used a bytes payload"},
      {"title before body", "show_native_notification", {"{}"},
       "invalid args `title` for command `show_native_notification`: command "
       "show_native_notification missing required key title"},
      {"body after title", "show_native_notification", {R"({"title":"t"})"},
       "invalid args `body` for command `show_native_notification`: command "
       "show_native_notification missing required key body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Passed passed = pass(c.key, service() + "/", c.arguments);
    ASSERT_NE(passed.admitted(), nullptr);
    // The command reads the arguments itself and rejects the call with the text when it cannot.
    run_application_command(*passed.admitted());
    ASSERT_TRUE(passed.page->answered);
    EXPECT_FALSE(passed.page->resolved);
    EXPECT_EQ(passed.page->value, nlohmann::json(c.text));
  }
  // With a string url present, the same command resolves the call instead.
  Passed with_url = pass("open_oauth_browser", service() + "/", {R"({"url":"x"})"});
  ASSERT_NE(with_url.admitted(), nullptr);
  run_application_command(*with_url.admitted());
  EXPECT_TRUE(with_url.page->resolved);
}

TEST_F(GateTest, MatchingGrantsReadsTablesOnly) {
  const web::Url www_url = url(www() + "/");
  const auto grants =
      authority_.matching_grants("pick_ad_image", "main", "main", CallerOrigin::remote(www_url));
  // www fits two grants, returned in table order: its own first, then the subdomain wildcard.
  ASSERT_EQ(grants.size(), 2u);
  EXPECT_EQ(grants[0].origin().pattern()->pattern_text, www());
  EXPECT_EQ(grants[1].origin().pattern()->pattern_text, sub());
  // open_vostrel_home has no grant, so even the local origin in window "main" gets none.
  EXPECT_TRUE(authority_.matching_grants("open_vostrel_home", "main", "main", CallerOrigin::local())
                  .empty());
}

}  // namespace
}  // namespace vostrel::context
