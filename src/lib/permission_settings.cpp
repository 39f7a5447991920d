/*
 * Maps a permission kind and a platform to the program and arguments that open its settings pane,
 * then starts that program detached for the build's own platform. The kind is checked before the
 * platform, so an unknown kind fails the same way on both platforms.
 */
#include "lib/permission_settings.h"

#include "shell/opener.h"

namespace vostrel::lib {
namespace {

constexpr std::string_view kMacOpener = "/usr/bin/open";
constexpr std::string_view kNotificationsPane =
    "x-apple.systempreferences:com.apple.preference.notifications";
constexpr std::string_view kMicrophonePane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
constexpr std::string_view kGnomeSettings = "gnome-control-center";

}  // namespace

Result<SettingsPane> permission_settings_pane(std::string_view kind, Platform platform) {
  const bool notifications = kind == "notifications";
  if (!notifications && kind != "microphone")
    return err(std::string(kInvalidPermissionSettingsKind));
  if (platform == Platform::kMacOS) {
    return SettingsPane{std::string(kMacOpener),
                        {std::string(notifications ? kNotificationsPane : kMicrophonePane)}};
  }
  // Any platform other than macOS gets GNOME Settings, with the kind's own name as the panel
  // argument. Example: ("microphone", kLinux) gives program "gnome-control-center" with the single
  // argument "microphone".
  return SettingsPane{std::string(kGnomeSettings),
                      {notifications ? "notifications" : "microphone"}};
}

Result<void> open_desktop_permission_settings(std::string_view kind) {
  auto pane = permission_settings_pane(kind, kThisPlatform);
  if (!pane.ok()) return err(pane.error());
  return shell::spawn_detached(pane->program, pane->args);
}

}  // namespace vostrel::lib
