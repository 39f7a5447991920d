#include "app_updater/install.h"

#include <optional>
#include <string>
#include <utility>

#include "app_updater/download.h"
#include "plugins/updater_download.h"
#include "plugins/updater_install.h"

namespace vostrel::app_updater {
namespace {

struct ReadyUpdate {
  plugins::UpdateRecord record;
  plugins::ArchiveBytes archive;
};

}  // namespace

Result<void> updater_install_relaunch(const shell::AppHandle& app, UpdaterStore& store,
                                      const InstallSteps& steps) {
  // 1.-5. Under one hold of the lock: the checks, then both taken out.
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

  // 6.-7. The install, with the store unlocked; a failure discards what was taken.
  auto archive = ready->archive.view();
  Result<void> installed = archive.ok() ? Result<void>() : err(archive.error());
  if (installed.ok()) {
    installed = steps.install ? steps.install(*archive, ready->record)
                              : plugins::install_update(
                                    *archive, plugins::install_settings_for(ready->record));
  }
  ready.reset();
  if (!installed.ok()) return installed;

  // 8. The restart: the event loop ends and the program starts anew from its own path.
  if (steps.restart) {
    steps.restart();
  } else {
    app.restart();
  }
  return {};
}

}  // namespace vostrel::app_updater
