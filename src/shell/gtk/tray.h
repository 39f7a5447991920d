// The tray entry over libayatana-appindicator (the StatusNotifierItem of the desktop's panel),
// its menu exported on the session bus.
#pragma once

#include <optional>

#include "shell/backend.h"

namespace vostrel::shell::gtk {

// Builds the entry and keeps it for the process's life; `icon` is the application's icon,
// which the entry shows. `on_item` runs on the main thread with the chosen item's id. Fails,
// leaving no entry, when the entry cannot be built. Main thread.
Result<void> create_tray_entry(const TrayOptions& options, const std::optional<IconPixels>& icon,
                               TrayMenuHandler on_item);

}  // namespace vostrel::shell::gtk
