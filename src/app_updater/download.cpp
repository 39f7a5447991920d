/*
 * Starts an update download for the pages and runs it on the async runtime. updater_download first
 * calls start_download, which moves the phase from available or error to downloading under the
 * store's lock, and only spawns run_download_task when that succeeds. The task takes the pending
 * release out of the store and downloads it, storing and emitting progress for each chunk. It then
 * puts the release back with the outcome: phase ready with the bytes, or the error.
 */
#include "app_updater/download.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_updater/emit.h"
#include "app_updater/configured.h"
#include "app_updater/archive_download.h"

namespace vostrel::app_updater {
namespace {

constexpr std::string_view kNoStoreText = "the update store is not in the managed state";

}  // namespace

// The share of the body received, as a percentage: none when the length is unknown, and 0 for an
// empty body so that nothing is divided by zero. For example, 512 of 2048 bytes gives 25.0.
std::optional<double> download_progress(std::uint64_t received,
                                        std::optional<std::uint64_t> content_length) {
  if (!content_length) return std::nullopt;
  if (*content_length == 0) return 0.0;
  return static_cast<double>(received) / static_cast<double>(*content_length) * 100.0;
}

Result<void> start_download(const shell::AppHandle& app, UpdaterStore& store) {
  if (!updater_enabled(app)) return err(std::string(kUpdaterDisabledText));
  auto refused = store.with_lock([](UpdaterInner& inner) -> std::optional<std::string_view> {
    // The error phase is accepted too, so a failed download can be started again.
    if (inner.phase != UpdatePhase::kAvailable && inner.phase != UpdatePhase::kError) {
      return kNoUpdateAvailableText;
    }
    if (!inner.pending_update) return kNoPendingUpdateText;
    inner.phase = UpdatePhase::kDownloading;
    inner.progress_percent = 0.0;
    inner.error.reset();
    inner.downloaded_bytes.reset();
    return std::nullopt;
  });
  if (refused) return err(std::string(*refused));
  emit_status(app);
  return {};
}

void run_download_task(const shell::AppHandle& app, UpdaterStore& store) {
  // The release leaves the store for the whole download, so no second download takes it.
  std::optional<UpdateRecord> record =
      store.with_lock([](UpdaterInner& inner) { return std::exchange(inner.pending_update, {}); });
  // The release has left the store since start_download checked for it, so the phase becomes error
  // instead.
  if (!record) {
    store.set_error(std::string(kNoPendingUpdateText));
    emit_status(app);
    return;
  }

  // The download itself; each chunk's progress is stored and announced before the chunk joins
  // the body.
  std::uint64_t received = 0;
  auto on_chunk = [&](std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
    received += chunk_length;
    const std::optional<double> progress = download_progress(received, content_length);
    store.with_lock([&](UpdaterInner& inner) { inner.progress_percent = progress; });
    emit_status(app);
  };
  auto downloaded = download_update(*record, on_chunk, [] {});

  // The outcome; the release goes back either way, replacing one stored meanwhile.
  if (downloaded.ok()) {
    store.with_lock([&](UpdaterInner& inner) {
      inner.phase = UpdatePhase::kReady;
      inner.progress_percent = 100.0;
      inner.downloaded_bytes = std::move(downloaded).value();
      inner.pending_update = std::move(record);
    });
  } else {
    store.set_error(downloaded.error());
    store.with_lock([&](UpdaterInner& inner) { inner.pending_update = std::move(record); });
  }
  // The pages learn the outcome.
  emit_status(app);
}

Result<void> updater_download(const shell::AppHandle& app) {
  const std::shared_ptr<UpdaterStore> store = updater_store(app);
  if (!store) return err(std::string(kNoStoreText));
  auto started = start_download(app, *store);
  if (!started.ok()) return started;
  // The task gets its own copy of the shared pointer, which keeps the store alive until the
  // download ends; the command returns without waiting.
  app.runtime().spawn([app, store] { run_download_task(app, *store); });
  return {};
}

}  // namespace vostrel::app_updater
