// The update download: the page command `updater_download` moves a pending release to phase
// "downloading" and starts the download task, which fetches the archive with one status event
// per received chunk, verifies its signature and ends in phase "ready" with the bytes held for
// the install, or in phase "error". The release always goes back into the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app_updater/store.h"
#include "shell/app.h"
#include "base/result.h"

namespace vostrel::app_updater {

inline constexpr std::string_view kUpdaterDisabledText = "updater_disabled";
inline constexpr std::string_view kNoUpdateAvailableText = "no_update_available";
inline constexpr std::string_view kNoPendingUpdateText = "no_pending_update";

// The progress after a chunk: the bytes received so far over the content length, in percent;
// 0.0 for a content length of 0; nothing when the length is not given.
std::optional<double> download_progress(std::uint64_t received,
                                        std::optional<std::uint64_t> content_length);

// The command's first steps: refused with "updater_disabled" when the gate is off (the store
// not locked), "no_update_available" outside phases available and error, "no_pending_update"
// without a pending release; otherwise phase downloading, progress 0.0, no error and no bytes,
// then the status event. A refusal changes and emits nothing.
Result<void> start_download(const shell::AppHandle& app, UpdaterStore& store);

// The download task, to its end on the calling thread: takes the pending release out, has the
// update plug-in download and verify it, and writes the outcome; one event per chunk and one
// at the end ("no_pending_update" and a single event when nothing was pending).
void run_download_task(const shell::AppHandle& app, UpdaterStore& store);

// The page command's body: start_download, then the download task, detached on the async
// runtime. Answers once the task is started.
Result<void> updater_download(const shell::AppHandle& app);

}  // namespace vostrel::app_updater
