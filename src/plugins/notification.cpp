#include "plugins/notification.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "context/application_context.h"
#include "context/command_arguments.h"
#include "context/command_call.h"
#include "plugins/notification_script.h"
#include "shell/app_core.h"
#include "shell/texts.h"
#include "web/json_read.h"

namespace vostrel::plugins {
namespace {

constexpr std::string_view kOptionsKey = "options";

// The commands of other platforms' notification centres, each with the text that refuses it.
struct Unsupported {
  std::string_view command;
  std::string_view text;
};
constexpr std::string_view kNoChannels = "notification channels are not supported on Linux";
constexpr std::string_view kNoPending =
    "scheduled (pending) notifications are not supported on Linux";
constexpr std::string_view kNoActive =
    "listing or removing delivered notifications is not supported on Linux";
constexpr std::string_view kNoActions =
    "notification actions and listeners are not supported on Linux";
constexpr std::string_view kNoBatch = "batches of notifications are not supported on Linux";
constexpr Unsupported kUnsupported[] = {
    {"batch", kNoBatch},
    {"cancel", kNoPending},
    {"create_channel", kNoChannels},
    {"delete_channel", kNoChannels},
    {"get_active", kNoActive},
    {"get_pending", kNoPending},
    {"list_channels", kNoChannels},
    {"register_action_types", kNoActions},
    {"register_listener", kNoActions},
    {"remove_active", kNoActive},
};

struct NotificationText {
  std::string title;
  std::string body;
};

// One optional text member of the options object; absent and null read as empty.
Result<std::string> read_member(const nlohmann::json& options, std::string_view command,
                                std::string_view key) {
  auto text = web::json_optional_string(options, key);
  if (!text) return err(context::invalid_args_text(kOptionsKey, command, text.error()));
  return std::move(*text).value_or(std::string());
}

// The `options` argument of notify and show: an object whose `title` and `body` are texts.
// Other members (icon, sound, tag and the like) mean nothing to the desktop's service.
Result<NotificationText> read_notification(const context::CommandArguments& arguments,
                                           std::string_view command) {
  if (std::holds_alternative<context::RawBytes>(arguments)) {
    return context::bytes_payload_argument_error(command, kOptionsKey);
  }
  const nlohmann::json& json = std::get<nlohmann::json>(arguments);
  const auto found = json.is_object() ? json.find(kOptionsKey) : json.end();
  if (!json.is_object() || found == json.end()) {
    return err(context::invalid_args_text(kOptionsKey, command,
                                          context::missing_key_reason(command, kOptionsKey)));
  }
  if (!found->is_object()) {
    return err(context::invalid_args_text(kOptionsKey, command,
                                          web::invalid_type_text(*found, web::kExpectMap)));
  }
  auto title = read_member(*found, command, "title");
  if (!title) return Error{title.error()};
  auto body = read_member(*found, command, "body");
  if (!body) return Error{body.error()};
  return NotificationText{std::move(*title), std::move(*body)};
}

// The body of notify and show, on a worker of the async runtime: answers null once the
// notification is handed over, without waiting for it to be shown.
void run_notify(const shell::AppHandle& app, context::InvokedCommand& call) {
  context::CallAnswer answer = std::move(call.answer);
  auto text = read_notification(call.arguments, call.name());
  if (!text) return answer.reject(text.error());
  auto shown = show_notification(app, std::move(text->title), std::move(text->body));
  if (!shown) return answer.reject(shown.error());
  answer.resolve(nullptr);
}

bool handle_notification_command(context::InvokedCommand& call, const shell::CallSite& site) {
  const std::string_view name = call.name();
  if (name == "notify" || name == "show") {
    if (!context::read_arguments(call)) return true;
    auto started = std::make_shared<context::InvokedCommand>(std::move(call));
    site.app.runtime().spawn([app = site.app, started] { run_notify(app, *started); });
    return true;
  }
  nlohmann::json value;
  if (name == "is_permission_granted") {
    value = true;
  } else if (name == "request_permission" || name == "permission_state" ||
             name == "check_permissions") {
    value = kNotificationPermission;
  } else {
    for (const Unsupported& unsupported : kUnsupported) {
      if (name != unsupported.command) continue;
      if (!context::read_arguments(call)) return true;
      context::CallAnswer answer = std::move(call.answer);
      answer.reject(std::string(unsupported.text));
      return true;
    }
    return false;
  }
  if (!context::read_arguments(call)) return true;
  context::CallAnswer answer = std::move(call.answer);
  answer.resolve(std::move(value));
  return true;
}

}  // namespace

Result<void> show_notification(const shell::AppHandle& app, std::string title, std::string body) {
  // The backend is attached before the runtime starts and let go only after it has stopped, so
  // a runtime task always finds it.
  shell::Backend* backend = app.core().backend();
  if (backend == nullptr) return err(shell::kNotRunning);
  const context::ApplicationContext& context = app.context();
  shell::NotificationRequest request;
  request.app_name = context.configuration.product_name.value_or(context.package.name);
  request.app_id = context.configuration.identifier;
  request.title = std::move(title);
  request.body = std::move(body);
  request.window_label = context::kMainWindowLabel;
  return backend->notify(std::move(request));
}

shell::Plugin notification_plugin() {
  shell::Plugin plugin;
  plugin.name = kNotificationPluginName;
  plugin.page_scripts.emplace_back(kNotificationScript);
  plugin.on_command = handle_notification_command;
  return plugin;
}

}  // namespace vostrel::plugins
