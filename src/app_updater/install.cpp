#include "app_updater/install.h"

#include <optional>
#include <string>
#include <utility>

#include "app_updater/download.h"
#include "app_updater/archive_download.h"
#include "app_updater/swap.h"

namespace vostrel::app_updater {
namespace {

struct ReadyUpdate {
  UpdateRecord record;
  ArchiveBytes archive;
};

}  // namespace

Result<void> updater_install_relaunch(const shell::AppHandle& app, UpdaterStore& store,
                                      const InstallSteps& steps) {
  // Under one hold of the lock: the update must be ready, then the release and its bytes are
  // both taken out, so that no other install can take them.
  std::optional<std::string_view> refused;
  std::optional<ReadyUpdate> ready = store.with_lock([&](UpdaterInner& inner) {
    std::optional<ReadyUpdate> taken;
    if (inner.phase != UpdatePhase::kReady) {
      refused = kUpdateNotReadyText;
    } else if (!inner.pending_update) {
      refused = kNoPendingUpdateText;
    } else if (!inner.downloaded_bytes) {
      refused = kNoDownloadedBytesText;
    } else {
      taken = ReadyUpdate{*std::exchange(inner.pending_update, {}),
                          *std::exchange(inner.downloaded_bytes, {})};
    }
    return taken;
  });
  if (refused) return err(std::string(*refused));

  // The install, with the store unlocked; a failure discards what was taken.
  auto archive = ready->archive.view();
  Result<void> installed = archive.ok() ? Result<void>() : err(archive.error());
  if (installed.ok()) {
    installed = steps.install ? steps.install(*archive, ready->record)
                              : install_update(
                                    *archive, install_settings_for(ready->record));
  }
  ready.reset();
  if (!installed.ok()) return installed;

  // The restart: the event loop ends and the program starts anew from its own path.
  if (steps.restart) {
    steps.restart();
  } else {
    app.restart();
  }
  return {};
}

}  // namespace vostrel::app_updater
