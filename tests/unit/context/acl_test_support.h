// Fakes and helpers for the permission-model tests: the built-in authority, a recording page
// answer, a dispatcher and plug-ins that record what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/acl_builtin.h"
#include "context/command_arguments.h"
#include "context/command_authority.h"
#include "context/command_call.h"
#include "context/command_gate.h"
#include "context/command_routing.h"
#include "context/local_origin.h"
#include "web/url.h"

namespace vostrel::context::testing {

// The build settings the tables were generated from.
inline constexpr std::string_view kServiceDomain = VOSTREL_ACL_SERVICE_DOMAIN;
inline constexpr std::string_view kServiceOrigin = VOSTREL_ACL_SERVICE_ORIGIN;
inline constexpr std::string_view kWwwHost = VOSTREL_ACL_WWW_HOST;
inline constexpr std::string_view kLoopbackHost = VOSTREL_ACL_LOOPBACK_HOST;
inline constexpr std::string_view kLoopbackIpv4 = VOSTREL_ACL_LOOPBACK_IPV4;
// Whether the tree was configured with VOSTREL_DEV_ORIGINS, so that the table grants the
// capability's development origins after its remote ones.
inline constexpr bool kDevelopmentOrigins = VOSTREL_ACL_DEV_ORIGINS;
inline constexpr std::string_view kNeedsDevelopmentOrigins =
    "holds in a build configured with development origins (VOSTREL_DEV_ORIGINS=ON)";

inline std::string str(std::string_view text) { return std::string(text); }

inline web::Url url(std::string_view text) {
  auto parsed = web::Url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? parsed.value() : web::Url();
}

// The capability's two development origins.
inline std::vector<std::string> development_origin_texts() {
  return {"http://" + str(kLoopbackHost) + ":3000", "http://" + str(kLoopbackIpv4) + ":3000"};
}

// The remote origin texts the table grants, in grant order: the three of the service, then the
// two development origins when the build grants them.
inline std::vector<std::string> remote_origin_texts() {
  std::vector<std::string> texts{str(kServiceOrigin), "https://" + str(kWwwHost),
                                 "https://*." + str(kServiceDomain)};
  if (kDevelopmentOrigins) {
    for (std::string& text : development_origin_texts()) texts.push_back(std::move(text));
  }
  return texts;
}

inline CommandAccessTable built_in_table() {
  auto table = built_in_command_access_table();
  EXPECT_TRUE(table.ok()) << (table.ok() ? "" : table.error());
  CommandAccessTable result = table.ok() ? std::move(table).value() : CommandAccessTable{};
  add_built_in_scopes(result);
  return result;
}

inline CommandAuthority built_in_authority() {
  return CommandAuthority(built_in_permission_manifests(), built_in_table());
}

// What the page saw of its call.
struct PageSide {
  bool answered = false;
  int answers = 0;
  bool resolved = false;
  nlohmann::json value;
};

class RecordingAnswer : public CallAnswer {
 public:
  explicit RecordingAnswer(std::shared_ptr<PageSide> page) : page_(std::move(page)) {}
  void resolve(nlohmann::json value) override { settle(true, std::move(value)); }
  void reject(nlohmann::json error) override { settle(false, std::move(error)); }

 private:
  void settle(bool resolved, nlohmann::json value) {
    page_->answered = true;
    ++page_->answers;
    page_->resolved = resolved;
    page_->value = std::move(value);
  }
  std::shared_ptr<PageSide> page_;
};

// What reached a command.
struct Delivery {
  std::string handler;  // "dispatcher" or the plug-in name (with its registration index)
  std::string name;
  std::string key;
  std::string plugin_name;
  std::vector<CommandGrant> grants;
};

// The desktop shell's command names; two of them read arguments the way the real commands do.
class FakeDispatcher : public CommandDispatcher {
 public:
  explicit FakeDispatcher(std::vector<std::string> known = default_names())
      : known_(std::move(known)) {}

  static std::vector<std::string> default_names() {
    return {"pick_ad_image",
            "open_oauth_browser",
            "show_native_notification",
            "get_native_notification_permission",
            "request_native_notification_permission",
            "open_desktop_permission_settings",
            "open_vostrel_home",
            "updater_get_status",
            "updater_check",
            "updater_download",
            "updater_install_relaunch"};
  }

  bool dispatch(InvokedCommand& call) override {
    bool known = false;
    for (const std::string& name : known_) known = known || name == call.name();
    if (!known) return false;
    deliveries.push_back({"dispatcher", std::string(call.name()), std::string(call.key()),
                          std::string(call.plugin_name()), call.matching_grants});
    run(call);
    return true;
  }

  std::vector<Delivery> deliveries;

 private:
  // Reads the arguments in the order the command declares them; answers null on success.
  static void run(InvokedCommand& call) {
    std::vector<std::string_view> keys;
    if (call.name() == "open_oauth_browser") keys = {"url"};
    if (call.name() == "show_native_notification") keys = {"title", "body"};
    for (std::string_view key : keys) {
      auto value = read_text_argument(call.arguments, call.name(), key);
      if (!value) {
        call.answer->reject(nlohmann::json(value.error()));
        return;
      }
    }
    call.answer->resolve(nullptr);
  }

  std::vector<std::string> known_;
};

class FakePlugin : public CommandPlugin {
 public:
  FakePlugin(std::string name, std::vector<std::string> commands, std::vector<Delivery>* log,
             std::string tag)
      : name_(std::move(name)), commands_(std::move(commands)), log_(log), tag_(std::move(tag)) {}
  std::string_view name() const override { return name_; }
  bool handle(InvokedCommand& call) override {
    asked = true;
    bool known = false;
    for (const std::string& command : commands_) known = known || command == call.name();
    if (!known) return false;
    log_->push_back({tag_, std::string(call.name()), std::string(call.key()),
                     std::string(call.plugin_name()), call.matching_grants});
    call.answer->resolve(nullptr);
    return true;
  }
  bool asked = false;

 private:
  std::string name_;
  std::vector<std::string> commands_;
  std::vector<Delivery>* log_;
  std::string tag_;
};

class FakePlugins : public PluginRegistry {
 public:
  FakePlugin& add(std::string name, std::vector<std::string> commands) {
    std::string tag = name + "#" + std::to_string(plugins_.size());
    plugins_.push_back(
        std::make_unique<FakePlugin>(std::move(name), std::move(commands), &deliveries, tag));
    return *plugins_.back();
  }
  std::size_t plugin_count() const override { return plugins_.size(); }
  CommandPlugin& plugin_at(std::size_t index) override { return *plugins_[index]; }

  std::vector<Delivery> deliveries;

 private:
  std::vector<std::unique_ptr<FakePlugin>> plugins_;
};

class FakeSchemes : public SchemeRegistry {
 public:
  explicit FakeSchemes(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}
  bool serves_scheme(std::string_view scheme) const override {
    for (const std::string& served : schemes_) {
      if (served == scheme) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> schemes_;
};

// A call as the IPC channel would hand it over; the page side is returned through `page`.
inline CommandCall make_call(std::string key, std::string_view caller, std::string invoke_key,
                             std::shared_ptr<PageSide> page,
                             CommandArguments arguments = nlohmann::json::object(),
                             std::string window = "main", std::string webview = "main") {
  CommandCall call;
  call.command_key = std::move(key);
  call.caller_url = url(caller);
  call.invoke_key = std::move(invoke_key);
  call.arguments = std::move(arguments);
  call.answer = std::make_unique<RecordingAnswer>(std::move(page));
  call.window_label = std::move(window);
  call.webview_label = std::move(webview);
  return call;
}

}  // namespace vostrel::context::testing
