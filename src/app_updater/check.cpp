#include "app_updater/check.h"

#include <memory>
#include <utility>

#include "app_updater/emit.h"
#include "app_updater/configured.h"
#include "app_updater/store.h"
#include "app_updater/settings.h"
#include "app_updater/swap.h"

namespace vostrel::app_updater {
namespace {

constexpr std::string_view kNoStoreText = "the update store is not in the managed state";

}  // namespace

Result<UpdateStatusPayload> run_check(const shell::AppHandle& app) {
  // Without the store nothing runs; with updates not configured nothing is written or emitted.
  const std::shared_ptr<UpdaterStore> store = updater_store(app);
  if (!store) return err(std::string(kNoStoreText));
  if (!updater_enabled(app)) return store->snapshot(false);

  // The check has begun: stored, and announced to the pages.
  store->with_lock([](UpdaterInner& inner) {
    inner.phase = UpdatePhase::kChecking;
    inner.error.reset();
  });
  emit_status(app);

  // An updater for this check alone, from the settings read at start.
  auto updater = build_updater(app);
  if (!updater.ok()) {
    store->set_error(updater.error());
    emit_status(app);
    return err(updater.error());
  }

  // The query runs with the store unlocked; only its outcome is stored.
  auto outcome = check_for_update(updater.value());
  if (!outcome.ok()) {
    store->set_error(outcome.error());
  } else if (!outcome->has_value()) {
    store->with_lock([](UpdaterInner& inner) {
      inner.phase = UpdatePhase::kIdle;
      inner.new_version.reset();
      inner.notes.reset();
      inner.pending_update.reset();
      inner.downloaded_bytes.reset();
      inner.progress_percent.reset();
    });
  } else {
    UpdateRecord& record = **outcome;
    std::string version = record.version;
    std::optional<std::string> notes = record.notes;
    store->with_lock([&](UpdaterInner& inner) {
      inner.phase = UpdatePhase::kAvailable;
      inner.new_version = std::move(version);
      inner.notes = std::move(notes);
      inner.pending_update = std::move(record);
      inner.downloaded_bytes.reset();
      inner.progress_percent.reset();
    });
  }

  // The caller's answer and the event each get a snapshot of their own.
  UpdateStatusPayload answer = store->snapshot(true);
  emit_status(app);
  return answer;
}

Result<UpdateStatusPayload> updater_check(const shell::AppHandle& app) { return run_check(app); }

void spawn_startup_check(const shell::AppHandle& app, std::chrono::milliseconds delay) {
  if (!updater_enabled(app)) return;
  // The wait starts now; nothing keeps, awaits or cancels it. The folders that installs ended by
  // a kill left behind go in a task of their own, however long that takes: its locks keep it
  // away from an install's folders.
  app.runtime().spawn_after(delay, [app] { (void)run_check(app); });
  app.runtime().spawn([app] {
    if (auto updater = build_updater(app); updater.ok()) {
      InstallSettings settings;
      settings.bundle = updater->bundle_path;
      remove_stale_install_folders(settings);
    }
  });
}

}  // namespace vostrel::app_updater
