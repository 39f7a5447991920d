// The command `updater_install_relaunch`: takes the verified archive and its release out of the
// store when the phase is "ready", has the update plug-in put the archive's contents in place
// of the application's folder, and restarts the application. It emits no status event, and does
// not consult the gate: without configured updates the phase never reaches "ready".
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "app_updater/store.h"
#include "app_updater/release_check.h"
#include "shell/app.h"
#include "base/result.h"

namespace vostrel::app_updater {

inline constexpr std::string_view kUpdateNotReadyText = "update_not_ready";
inline constexpr std::string_view kNoDownloadedBytesText = "no_downloaded_bytes";

// What the command asks of the plug-in and the shell; empty members take the real ones (the
// plug-in's install with the release's bundle path, and the application's restart). Tests put
// their own in, as a restart would start the test program anew.
struct InstallSteps {
  std::function<Result<void>(std::span<const std::uint8_t> archive,
                             const UpdateRecord& record)>
      install;
  std::function<void()> restart;
};

// Refused, the store unchanged, with "update_not_ready" outside phase ready,
// "no_pending_update" without a release, "no_downloaded_bytes" without an archive. Otherwise
// both are taken out (phase stays ready) and installed; a failed install answers its text and
// the two are discarded, the store not touched again. A successful install asks for the
// restart and answers success: the caller then leaves the page's call unanswered, as the
// process ends.
Result<void> updater_install_relaunch(const shell::AppHandle& app, UpdaterStore& store,
                                      const InstallSteps& steps = {});

}  // namespace vostrel::app_updater
