#include "lib/setup.h"

#include "lib/main_window.h"

namespace vostrel::lib {

Result<void> setup_app(const shell::AppHandle& app) {
  // 1. The main window.
  if (auto created = create_main_window(app); !created.ok()) return created;
  return {};
}

}  // namespace vostrel::lib
