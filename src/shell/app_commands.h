// The window shell's built-in "app" plug-in: the application's name and version, the shell's
// own version and the default window icon, answered from the application context.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "context/command_call.h"
#include "context/icon_image.h"

namespace vostrel::context {
struct ApplicationContext;
}  // namespace vostrel::context

namespace vostrel::shell {

inline constexpr std::string_view kShellAppPluginName = "app";

// The window shell's own version, the project's version at build time.
std::string_view shell_version() noexcept;

// The default window icon as a JSON record {"width", "height", "rgba"}, the pixels in Base64;
// null when the application has none.
nlohmann::json icon_record(const std::optional<context::IconImage>& icon);

// Answers "name", "version", "shell_version" and "default_window_icon" at once and returns true
// (moving the answer out of `call`); returns false and leaves the call untouched for any other
// command name.
bool handle_app_command(context::InvokedCommand& call, const context::ApplicationContext& context);

}  // namespace vostrel::shell
