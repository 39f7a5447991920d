// The Linux backend of the window shell: GtkApplication windows with WebKitGTK web views.
#pragma once

#include <memory>

#include "shell/backend.h"

namespace vostrel::shell::gtk {

std::unique_ptr<Backend> create_backend(const BackendSettings& settings);

}  // namespace vostrel::shell::gtk
