// The Linux backend of the window shell: GtkApplication windows with WebKitGTK web views.
#pragma once

#include <memory>

#include "shell/backend.h"

namespace vostrel::shell::gtk {

std::unique_ptr<Backend> create_backend(const BackendSettings& settings);

// Opens the display, the first thing a backend's run waits for, so that the caller can have it
// done while other work runs beside it. Call it on the thread that later runs the backend. It
// reports nothing: a display that does not open fails the same way, with the same text, when
// the backend runs.
void prepare_backend();

}  // namespace vostrel::shell::gtk
