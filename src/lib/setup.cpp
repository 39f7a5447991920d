#include "lib/setup.h"

#include "app_updater/check.h"
#include "lib/cache_reset.h"
#include "lib/deep_links.h"
#include "lib/main_window.h"
#include "lib/tray.h"
#include "plugins/deep_link.h"
#include "shell/app_core.h"

namespace vostrel::lib {

Result<void> setup_app(const shell::AppHandle& app) {
  if (auto created = create_main_window(app); !created.ok()) return created;
  // Runs once the main window's web view exists, whose data it may clear.
  maybe_clear_webview_cache_for_auth_ui(app);
  // A tray that cannot be set up ends the start-up: the shell aborts the process on the hook's
  // error, so no later step runs and the window does not stay open.
  if (auto tray = setup_tray(app); !tray.ok()) return tray;
  app_updater::spawn_startup_check(app);
  // The listener comes before the start-up links are read. Links are delivered on the main
  // thread, where this hook runs without interruption, so each is handled once: by the listener
  // or by the start-up read below. The listener lives in the application, so it holds it weakly.
  plugins::on_deep_links(app, [core = app.core().weak_from_this()](const shell::Event& event) {
    if (auto running = core.lock()) on_deep_link_event(shell::AppHandle(running), event);
  });
  if (auto started = plugins::current_deep_links(app); started.ok() && started.value()) {
    if (auto urls = deep_link_payload_urls(nlohmann::json(*started.value()))) {
      handle_deep_link_urls(app, *urls);
    }
  }
  return {};
}

}  // namespace vostrel::lib
