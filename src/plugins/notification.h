// The notification plug-in: its page script replaces `window.Notification` with one that calls
// the plug-in, and its commands hand notifications to the desktop's notification service
// through the backend. On this desktop the permission is always granted; the commands of other
// platforms' notification centres (channels, scheduled and delivered notifications, actions)
// are refused with a text that says so.
#pragma once

#include <string>

#include "shell/app.h"
#include "base/result.h"

namespace vostrel::plugins {

inline constexpr const char* kNotificationPluginName = "notification";

shell::Plugin notification_plugin();

// What the plug-in answers for every permission question on this desktop.
inline constexpr const char* kNotificationPermission = "granted";

// Shows a desktop notification with `title` and `body`, attributed to the application (the
// configuration's product name as the sender, its identifier as the desktop entry and icon); a
// click on it brings the main window forward.
// The texts are used as given: trimming and fallbacks are the caller's.
//
// Any thread, but meant for a worker of the async runtime (an asynchronous command's body): the
// notification is handed to the backend on the calling thread, which does not wait for it to
// be shown, so the answer is the hand-over's: success, or the failure's description (on the
// desktop, only when there is no session bus). What happens after the hand-over (display,
// dismissal, no notification service at all) is not reported.
Result<void> show_notification(const shell::AppHandle& app, std::string title, std::string body);

}  // namespace vostrel::plugins
