// The tray entry and its menu: back to the service's home page in the main window, the support
// site in the default browser, and quit.
#pragma once

#include <string>
#include <string_view>

#include "shell/app.h"
#include "base/result.h"

namespace vostrel::lib {

inline constexpr std::string_view kTrayId = "vostrel-tray";
inline constexpr std::string_view kTrayTooltip = "Vostrel";

// The support site's root: "https://" + the support host + "/".
std::string support_page();

// Builds the tray entry with its three items and registers on_tray_item as its menu handler;
// the shell keeps the entry for the application's life. Answers the shell's error when the
// entry cannot be built, and then no entry exists. Main thread.
Result<void> setup_tray(const shell::AppHandle& app);

// Reacts to the menu item `id` (compared exactly): "support" opens the support site, "quit"
// ends the application with status 0, "open" sends the main window home; any other id shows
// and focuses the main window. Every failure is dropped. Main thread.
void on_tray_item(const shell::AppHandle& app, std::string_view id);

}  // namespace vostrel::lib
