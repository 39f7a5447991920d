// The setup hook: run once on the main thread when the window shell is ready.
#pragma once

#include "shell/app.h"
#include "base/result.h"

namespace vostrel::lib {

// Opens the main window, then the later start-up steps in their order. A failing step ends the
// hook at once with its error.
Result<void> setup_app(const shell::AppHandle& app);

}  // namespace vostrel::lib
