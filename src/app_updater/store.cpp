/*
 * Out-of-line members of UpdaterStore: its construction, the stop on a poisoned lock, and two
 * accessors that go through with_lock, so each one reads or writes UpdaterInner under the mutex.
 */
#include "app_updater/store.h"

#include <cstdio>
#include <cstdlib>

#include "build_settings.h"

namespace vostrel::app_updater {

std::string_view current_version_text() { return settings::kVersion; }

UpdaterStore::UpdaterStore(std::string current_version) {
  inner_.current_version = std::move(current_version);
}

void UpdaterStore::stop_poisoned() {
  // The process stops rather than read a state that a throw may have left half written.
  std::fputs("updater lock\n", stderr);
  std::abort();
}

UpdateStatusPayload UpdaterStore::snapshot(bool enabled) {
  // All the fields are copied under a single lock, so the record never mixes two states.
  return with_lock([enabled](const UpdaterInner& inner) {
    return UpdateStatusPayload{enabled,           inner.phase, inner.current_version,
                               inner.new_version, inner.notes, inner.progress_percent,
                               inner.error};
  });
}

void UpdaterStore::set_error(std::string message) {
  with_lock([&](UpdaterInner& inner) {
    inner.phase = UpdatePhase::kError;
    inner.error = std::move(message);
    // The archive is dropped along with the failure, while pending_update and new_version stay as
    // they were.
    inner.downloaded_bytes.reset();
  });
}

}  // namespace vostrel::app_updater
