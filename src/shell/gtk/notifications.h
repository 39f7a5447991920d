// Desktop notifications through the desktop's notification service on the session bus.
#pragma once

#include "shell/backend.h"

namespace vostrel::shell::gtk {

// Hands `request` to org.freedesktop.Notifications without waiting for it to be shown. Any
// thread. Fails only when the hand-over cannot start (no session bus).
Result<void> send_notification(const NotificationRequest& request);

}  // namespace vostrel::shell::gtk
