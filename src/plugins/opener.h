// The link-opener plug-in: its page script sends outside links to the default browser, and its
// command `open_url`, run on the shell's async runtime, opens a URL that the opener's scope
// allows.
#pragma once

#include "shell/app.h"

namespace vostrel::plugins {

inline constexpr const char* kOpenerPluginName = "opener";

shell::Plugin opener_plugin();

}  // namespace vostrel::plugins
