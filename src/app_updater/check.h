// The update check: once three seconds after start when updates are configured, and whenever a
// page calls `updater_check`. Both run `run_check`, which records the outcome in the store and
// announces it through the status event.
#pragma once

#include <chrono>

#include "app_updater/status.h"
#include "shell/app.h"
#include "base/result.h"

namespace vostrel::app_updater {

inline constexpr std::chrono::milliseconds kStartupCheckDelay{std::chrono::seconds(3)};

// The shared routine. Gate off: the unchanged snapshot with `enabled` false, nothing written or
// emitted. Otherwise phase checking (event), the plug-in's check, the outcome stored (event),
// and the store's snapshot as the answer; a check that fails answers the record in phase
// error. The failure side is the plug-in's text when it cannot provide an updater.
// Blocks for the network: run it on a worker thread of the async runtime.
Result<UpdateStatusPayload> run_check(const shell::AppHandle& app);

// The asynchronous page command's body: run_check.
Result<UpdateStatusPayload> updater_check(const shell::AppHandle& app);

// From the setup hook, on the main thread: when the gate holds, a detached task on the async
// runtime waits `delay` on the runtime's timer, then runs run_check and drops its result.
// Otherwise nothing at all. Never waits.
void spawn_startup_check(const shell::AppHandle& app,
                         std::chrono::milliseconds delay = kStartupCheckDelay);

}  // namespace vostrel::app_updater
