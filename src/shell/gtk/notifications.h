// Desktop notifications through the desktop's notification service on the session bus.
#pragma once

#include <functional>
#include <string>

#include "shell/backend.h"

namespace vostrel::shell::gtk {

// What a click on a notification does, on the main thread, with its request's window label.
using NotificationClicked = std::function<void(const std::string& window_label)>;

// Hands `request` to org.freedesktop.Notifications without waiting for it to be shown; when the
// service that took it reports a click on it, `clicked` runs. Any thread. Fails only when the
// hand-over cannot start (no session bus).
Result<void> send_notification(const NotificationRequest& request, NotificationClicked clicked);

}  // namespace vostrel::shell::gtk
