// The tray entry over libayatana-appindicator (the StatusNotifierItem of the desktop's panel),
// its menu exported on the session bus.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shell/backend.h"

namespace vostrel::shell::gtk {

// Where the tray's icon file is: the panel looks the icon up by name in its folder.
struct TrayIconFile {
  std::string folder;
  std::string name;  // the file's name without ".png"
};

// Writes `png` (a PNG file's bytes, written as they are) as <folder>/<name>.png: the folder is
// made, or closed, to the user alone (0700), and the file is replaced whole through a
// "<name>.png.<pid>.part" file beside it, so a panel never reads half of it.
Result<TrayIconFile> write_tray_icon_file(std::span<const std::uint8_t> png,
                                          const std::string& folder, const std::string& name);

// Builds the entry and keeps it for the process's life; `icon` is the application's icon,
// which the entry shows: its PNG form is written once per process into the user's runtime
// directory. `on_item` runs on the main thread with the chosen item's id. Fails, leaving no
// entry, when the indicator library cannot be loaded or the entry cannot be built. Main thread.
Result<void> create_tray_entry(const TrayOptions& options, const std::optional<IconPixels>& icon,
                               TrayMenuHandler on_item);

}  // namespace vostrel::shell::gtk
