// The status event and the one way the update manager emits it.
#pragma once

#include <memory>

#include "app_updater/status.h"
#include "app_updater/store.h"
#include "shell/app.h"

namespace vostrel::app_updater {

inline constexpr const char* kStatusEvent = "vostrel-desktop-update";

// The store in the application's managed state (`run` places it before the event loop).
std::shared_ptr<UpdaterStore> updater_store(const shell::AppHandle& app);

// Takes the store, evaluates the gate, snapshots the store with it and emits the record to
// every listener of the application. A failed emission is ignored. Call it only after the
// store's lock is released: the snapshot takes the lock by itself.
void emit_status(const shell::AppHandle& app);

// The synchronous page command: the snapshot with the gate's current value. Changes nothing,
// emits nothing.
UpdateStatusPayload updater_get_status(const shell::AppHandle& app, UpdaterStore& store);

}  // namespace vostrel::app_updater
