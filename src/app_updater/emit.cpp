#include "app_updater/emit.h"

#include "app_updater/configured.h"

namespace vostrel::app_updater {

std::shared_ptr<UpdaterStore> updater_store(const shell::AppHandle& app) {
  return app.state<UpdaterStore>();
}

void emit_status(const shell::AppHandle& app) {
  const std::shared_ptr<UpdaterStore> store = updater_store(app);
  if (!store) return;
  const bool enabled = updater_enabled(app);
  const UpdateStatusPayload status = store->snapshot(enabled);
  // Nobody can act on a lost event: the store keeps its state and the caller goes on.
  (void)app.emit_json_text(kStatusEvent, status_json_text(status));
}

UpdateStatusPayload updater_get_status(const shell::AppHandle& app, UpdaterStore& store) {
  return store.snapshot(updater_enabled(app));
}

}  // namespace vostrel::app_updater
