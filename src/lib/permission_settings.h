// The desktop's settings pane for a permission the service's pages care about: notifications
// or the microphone. On macOS these are the System Settings URLs; on Linux, GNOME Settings'
// own panels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vostrel::lib {

enum class Platform { kMacOS, kLinux };

// The platform this program is built for.
inline constexpr Platform kThisPlatform = Platform::kLinux;

// What to start for a pane: a program with its arguments.
struct SettingsPane {
  std::string program;
  std::vector<std::string> args;
};

inline constexpr std::string_view kInvalidPermissionSettingsKind =
    "invalid_permission_settings_kind";

// The pane for `kind`, exactly "notifications" or "microphone" (case-sensitive, whole text);
// any other kind fails with "invalid_permission_settings_kind".
Result<SettingsPane> permission_settings_pane(std::string_view kind, Platform platform);

// Starts the pane for `kind` detached. Fails with "invalid_permission_settings_kind", or with
// the system's "{} (os error {})" text when the program cannot be started.
Result<void> open_desktop_permission_settings(std::string_view kind);

}  // namespace vostrel::lib
