#include "lib/tray.h"

#include <utility>

#include "build_settings.h"
#include "context/window_settings.h"
#include "lib/deep_links.h"
#include "shell/app_core.h"
#include "shell/opener.h"

namespace vostrel::lib {
namespace {

constexpr std::string_view kMain = context::kMainWindowLabel;

shell::TrayItem item(std::string_view id, std::string_view text) {
  return shell::TrayItem{std::string(id), std::string(text), true};
}

}  // namespace

std::string support_page() { return "https://" + std::string(settings::kSupportHost) + "/"; }

Result<void> setup_tray(const shell::AppHandle& app) {
  shell::TrayOptions options;
  options.id = std::string(kTrayId);
  options.tooltip = std::string(kTrayTooltip);
  options.items = {item("open", "Open Vostrel"), item("support", "Support"),
                   item("quit", "Quit Vostrel")};
  // The shell keeps the entry and its handler until the process ends; nothing here holds on to
  // the entry. The handler holds the application weakly, so the entry does not keep it alive.
  return app.create_tray(std::move(options),
                         [core = app.core().weak_from_this()](std::string_view id) {
                           if (auto running = core.lock()) {
                             on_tray_item(shell::AppHandle(running), id);
                           }
                         });
}

void on_tray_item(const shell::AppHandle& app, std::string_view id) {
  if (id == "support") {
    (void)shell::open_with_system(support_page());  // a failed start shows nothing
    return;
  }
  if (id == "quit") return app.exit(0);
  if (!app.has_window(kMain)) return;
  if (id == "open") {
    (void)navigate_main_to_home(app);  // loads home and focuses; the window is not shown first
    return;
  }
  (void)app.show(kMain);
  (void)app.focus(kMain);  // asked for even when showing failed
}

}  // namespace vostrel::lib
