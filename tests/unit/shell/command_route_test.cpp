// Routing of admitted page calls: application commands to the command handler, plug-in commands
// to the first registered plug-in of their name, and the routing texts; then the order of the
// outcomes of one call on its whole way from the gate to its command.
#include "shell/command_route.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "context/acl_builtin.h"
#include "context/command_arguments.h"
#include "context/command_authority.h"
#include "context/command_gate.h"
#include "context/local_origin.h"

namespace vostrel::shell {
namespace {

// What the page saw of its call.
struct PageSide {
  int answers = 0;
  bool resolved = false;
  nlohmann::json value;
};

context::CallAnswer recording_answer(std::shared_ptr<PageSide> page) {
  return [page](std::optional<context::PageReply> reply) {
    if (!reply) return;
    ++page->answers;
    page->resolved = reply->resolved;
    page->value = nlohmann::json::parse(reply->json);
  };
}

// What reached a command.
struct Delivery {
  std::string handler;  // "handler", or the plug-in name with its registration index
  std::string name;
  std::string window;
};

class RouteTest : public ::testing::Test {
 protected:
  RouteTest() {
    add_plugin("opener", {"reveal_item_in_dir"});
    add_plugin("dialog", {"open"});
    add_plugin("opener", {"open_url"});  // a second plug-in of the same name is never asked
    Plugin menu;                         // no command handler: knows no command
    menu.name = "menu";
    plugins_.push_back(std::move(menu));
  }

  // A plug-in that knows `commands`; it reads nothing and answers null.
  void add_plugin(std::string name, std::vector<std::string> commands) {
    Plugin plugin;
    plugin.name = name;
    std::string tag = name + "#" + std::to_string(plugins_.size());
    plugin.on_command = [this, commands = std::move(commands), tag](context::InvokedCommand& call,
                                                                    const CallSite& site) {
      bool known = false;
      for (const std::string& command : commands) known = known || command == call.name();
      if (!known) return false;
      if (!context::read_arguments(call)) return true;
      deliveries_.push_back({tag, std::string(call.name()), site.window_label});
      call.answer.resolve(nullptr);
      return true;
    };
    plugins_.push_back(std::move(plugin));
  }

  // The application's commands: one that reads a text argument, one that answers later.
  CommandHandler handler() {
    return [this](context::InvokedCommand& call, const CallSite& site) {
      const std::string name(call.name());
      if (name != "pick_ad_image" && name != "open_oauth_browser" && name != "updater_check") {
        return false;
      }
      if (!context::read_arguments(call)) return true;
      deliveries_.push_back({"handler", name, site.window_label});
      if (name == "updater_check") {
        later_ = std::move(call.answer);
        return true;
      }
      if (name == "open_oauth_browser") {
        auto url = context::read_text_argument(call.arguments, call.name(), "url");
        if (!url) {
          call.answer.reject(url.error());
          return true;
        }
      }
      call.answer.resolve(nullptr);
      return true;
    };
  }

  // An admitted call with its arguments as the channel delivered them.
  context::InvokedCommand admitted(const std::string& key, std::shared_ptr<PageSide> page,
                                   context::UnreadArguments arguments = {"{}"}) {
    return context::invoked_command(std::string(key), context::CommandKey::parse(key), arguments,
                                    recording_answer(std::move(page)), {});
  }

  std::vector<Plugin> plugins_;
  std::vector<Delivery> deliveries_;
  context::CallAnswer later_;
  const CallSite site_{AppHandle(), "main", "main", "vostrel-app://localhost"};
};

nlohmann::json error(std::string text) { return nlohmann::json{{"error", std::move(text)}}; }
nlohmann::json delivered(std::string handler) {
  return nlohmann::json{{"delivered to", std::move(handler)}};
}

TEST_F(RouteTest, HandsEachCallToItsCommandOrAnswersTheRoutingText) {
  struct Case {
    std::string key;
    nlohmann::json outcome;  // where the call went, or the text the page got
  };
  const Case cases[] = {
      {"pick_ad_image", delivered("handler")},
      {"plugin_check", error("Command plugin_check not found")},
      {"plugin:opener|reveal_item_in_dir", delivered("opener#0")},
      {"plugin:dialog|open", delivered("dialog#1")},
      {"plugin:dialog|open|extra", delivered("dialog#1")},
      {"plugin:opener|open_url", error("Command open_url not found")},
      {"plugin:dialog|message", error("Command message not found")},
      {"plugin:menu|new", error("Command new not found")},
      {"plugin:dialog", error("Command  not found")},
      {"plugin:path|join", error("plugin path not found")},
      {"plugin:Dialog|open", error("plugin Dialog not found")},
      {"plugin:__channel__|fetch", error("plugin __channel__ not found")},
      {"no_such_command", error("Command no_such_command not found")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    deliveries_.clear();
    auto page = std::make_shared<PageSide>();
    route_command(admitted(c.key, page), handler(), plugins_, site_);
    EXPECT_EQ(page->answers, 1);
    if (c.outcome.contains("error")) {
      EXPECT_FALSE(page->resolved);
      EXPECT_EQ(page->value, c.outcome["error"]);
      EXPECT_TRUE(deliveries_.empty());
    } else {
      EXPECT_TRUE(page->resolved);
      ASSERT_EQ(deliveries_.size(), 1u);
      EXPECT_EQ(deliveries_[0].handler, c.outcome["delivered to"]);
      EXPECT_EQ(deliveries_[0].window, "main");
    }
  }
}

TEST_F(RouteTest, WithoutCommandHandlerEveryApplicationCommandIsNotFound) {
  auto page = std::make_shared<PageSide>();
  route_command(admitted("pick_ad_image", page), CommandHandler(), plugins_, site_);
  EXPECT_EQ(page->answers, 1);
  EXPECT_EQ(page->value, "Command pick_ad_image not found");
}

// A command that keeps the answer path answers later; routing adds nothing.
TEST_F(RouteTest, CommandThatAnswersLaterIsLeftToAnswer) {
  auto page = std::make_shared<PageSide>();
  route_command(admitted("updater_check", page), handler(), plugins_, site_);
  EXPECT_EQ(page->answers, 0);
  ASSERT_TRUE(later_);
  later_.resolve("done");
  EXPECT_EQ(page->answers, 1);
  EXPECT_EQ(page->value, "done");
}

// One call from the gate to its command, as the shell runs it: the first outcome that arises
// ends the call, in this order: a wrong invoke key (no answer), the refusal, "plugin {} not
// found", "Command {} not found", the command's argument error, then the command's own answer.
TEST_F(RouteTest, OutcomesArriveInTheGateOrder) {
  constexpr std::string_view kInvokeKey = "0123456789abcdefABCD";
  auto table = context::built_in_command_access_table();
  ASSERT_TRUE(table.ok());
  context::add_built_in_scopes(table.value());
  context::CommandAuthority authority(context::built_in_permission_manifests(),
                                      std::move(table).value());
  const context::CallerRules rules{
      context::local_origin(), std::nullopt, {std::string(context::kLocalScheme)}};
  const context::CommandGate gate{authority, rules, kInvokeKey};

  // Runs one call from the start page; nullopt when nothing answered it.
  auto run = [&](const std::string& key, std::string_view invoke_key, std::string window,
                 const std::string& arguments) -> std::optional<nlohmann::json> {
    auto page = std::make_shared<PageSide>();
    auto caller = web::Url::parse(std::string(context::kLocalOrigin) + "/index.html");
    context::CommandCall call{key,
                              &caller.value(),
                              invoke_key,
                              context::UnreadArguments{arguments},
                              recording_answer(page),
                              window,
                              window};
    context::GateDecision decision = context::pass_command_gate(gate, std::move(call));
    if (auto* refused = std::get_if<context::Refused>(&decision)) {
      refused->answer.reject(refused->text);
    } else if (auto* admitted = std::get_if<context::Admitted>(&decision)) {
      route_command(std::move(admitted->call), handler(), plugins_, site_);
    }
    if (page->answers == 0) return std::nullopt;
    EXPECT_EQ(page->answers, 1);
    return page->resolved ? nlohmann::json{{"value", page->value}} : error(page->value);
  };

  const std::string kDeep = std::string(200, '[') + std::string(200, ']');
  struct Case {
    std::string name;
    std::string key;
    std::string window;
    std::string arguments;  // JSON text
    nlohmann::json answer;
  };
  const Case cases[] = {
      {"refused: not granted", "open_vostrel_home", "main", "{}",
       error("Command open_vostrel_home not allowed by ACL")},
      {"refused: another window", "pick_ad_image", "other", "{}",
       error("Command pick_ad_image not allowed by ACL")},
      {"refused before routing", "plugin:opener|open_path", "main", "{}",
       error("Command plugin:opener|open_path not allowed by ACL")},
      {"no such plug-in", "plugin:path|join", "main", "{}",
       error("plugin path not found")},
      {"unknown to the plug-in", "plugin:dialog|message", "main", "{}",
       error("Command message not found")},
      {"no such plug-in, arguments past the limits", "plugin:path|join", "main", kDeep,
       error("plugin path not found")},
      {"unknown to the plug-in, arguments past the limits", "plugin:dialog|message", "main",
       kDeep, error("Command message not found")},
      {"arguments past the limits", "open_oauth_browser", "main", kDeep,
       error("IPC payload nests deeper than 128 levels")},
      {"unreadable arguments", "plugin:dialog|open", "main", "{",
       error("IPC payload is not valid JSON")},
      {"argument error", "open_oauth_browser", "main", "{}",
       error("invalid args `url` for command `open_oauth_browser`: command open_oauth_browser "
             "missing required key url")},
      {"the command's own answer", "open_oauth_browser", "main", R"({"url":"x"})",
       nlohmann::json{{"value", nullptr}}},
      {"a plug-in command's own answer", "plugin:dialog|open", "main", "{}",
       nlohmann::json{{"value", nullptr}}},
  };
  const std::string wrong = std::string(kInvokeKey.substr(0, 19)) + "E";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deliveries_.clear();
    EXPECT_EQ(run(c.key, kInvokeKey, c.window, c.arguments), c.answer);
    deliveries_.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(c.key, wrong, c.window, c.arguments), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), context::kWrongInvokeKeyLine);
    EXPECT_TRUE(deliveries_.empty());
  }
}

}  // namespace
}  // namespace vostrel::shell
