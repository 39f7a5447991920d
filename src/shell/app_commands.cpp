/*
 * Answers the built-in app family's commands from the application context: the package name and
 * version, the shell's build version, and the default window icon as a JSON record.
 */
#include "shell/app_commands.h"

#include <string>

#include "build_settings.h"
#include "context/application_context.h"
#include "context/command_arguments.h"
#include "web/base64.h"
#include "web/semver.h"

namespace vostrel::shell {

std::string_view shell_version() noexcept { return settings::kVersion; }

nlohmann::json icon_record(const std::optional<context::IconImage>& icon) {
  // An icon that fails the check is reported as null, the same as no icon.
  if (!icon || !context::check_icon_image(*icon).ok()) return nullptr;
  nlohmann::json record = nlohmann::json::object();
  record["width"] = icon->width;
  record["height"] = icon->height;
  record["rgba"] = web::base64_encode(icon->pixels());
  return record;
}

bool handle_app_command(context::InvokedCommand& call, const context::ApplicationContext& context) {
  const std::string_view name = call.name();
  nlohmann::json value;
  if (name == "name") {
    value = context.package.name;
  } else if (name == "version") {
    value = web::to_string(context.package.version);
  } else if (name == "shell_version") {
    value = std::string(shell_version());
  } else if (name == "default_window_icon") {
    value = icon_record(context.default_window_icon);
  } else {
    return false;
  }
  // A recognised command whose arguments are rejected still returns true, without resolving the
  // answer here.
  if (!context::read_arguments(call)) return true;
  context::CallAnswer answer = std::move(call.answer);
  answer.resolve(std::move(value));
  return true;
}

}  // namespace vostrel::shell
