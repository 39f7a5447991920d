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
  // 1. The main window.
  if (auto created = create_main_window(app); !created.ok()) return created;
  // 2. The one-time web-data reset of the sign-in pages.
  maybe_clear_webview_cache_for_auth_ui(app);
  // 3. The tray entry; the main window stays open when it fails.
  if (auto tray = setup_tray(app); !tray.ok()) return tray;
  // 4. The update check three seconds from now, when updates are configured.
  app_updater::spawn_startup_check(app);
  // 5. Deep links that arrive from now on. Delivered on the main thread, where this hook runs
  //    without interruption, so none falls between this and the next step.
  //    The listener lives in the application, so it holds it weakly.
  plugins::on_deep_links(app, [core = app.core().weak_from_this()](const shell::Event& event) {
    if (auto running = core.lock()) on_deep_link_event(shell::AppHandle(running), event);
  });
  // 6. The deep links the application was started with.
  if (auto started = plugins::current_deep_links(app); started.ok() && started.value()) {
    if (auto urls = deep_link_payload_urls(nlohmann::json(*started.value()))) {
      handle_deep_link_urls(app, *urls);
    }
  }
  return {};
}

}  // namespace vostrel::lib
