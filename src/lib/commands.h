// The command dispatcher: the application's own commands, by exact name. Synchronous bodies run
// on the main thread inside the call; asynchronous ones run as detached tasks on the async
// runtime, which take the call with them and answer it when they end.
#pragma once

#include <array>
#include <string_view>

#include "context/command_call.h"
#include "shell/app.h"

namespace vostrel::lib {

enum class Runs { kOnMainThread, kOnRuntime };

struct CommandEntry {
  std::string_view name;
  Runs runs;
};

inline constexpr std::array<CommandEntry, 11> kCommands{{
    {"pick_ad_image", Runs::kOnRuntime},
    {"open_oauth_browser", Runs::kOnMainThread},
    {"show_native_notification", Runs::kOnRuntime},
    {"get_native_notification_permission", Runs::kOnMainThread},
    {"request_native_notification_permission", Runs::kOnMainThread},
    {"open_desktop_permission_settings", Runs::kOnMainThread},
    {"open_vostrel_home", Runs::kOnMainThread},
    {"updater_get_status", Runs::kOnMainThread},
    {"updater_check", Runs::kOnRuntime},
    {"updater_download", Runs::kOnRuntime},
    {"updater_install_relaunch", Runs::kOnRuntime},
}};

// The shell's command handler for application commands: answers false, leaving the call
// unanswered, for a name that is none of the eleven.
bool dispatch_command(context::InvokedCommand& call, const shell::CallSite& site);

// The text of a known command whose body this build does not have yet.
std::string not_built_text(std::string_view command);

}  // namespace vostrel::lib
