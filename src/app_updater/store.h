// The update store: the update manager's whole state, behind one mutex, for the application's
// life. The check, the download and the install write it; the status record is a copy of it.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app_updater/status.h"
#include "app_updater/archive_bytes.h"
#include "app_updater/release_check.h"

namespace vostrel::app_updater {

// The running application's version, fixed at build time (the configuration's version too).
std::string_view current_version_text();

// The update state behind the store's mutex, with the values the store starts with.
struct UpdaterInner {
  UpdatePhase phase = UpdatePhase::kIdle;
  std::string current_version;  // never changed
  std::optional<std::string> new_version;
  std::optional<std::string> notes;
  std::optional<double> progress_percent;  // 0.0 when a download starts, 100.0 when ready
  std::optional<std::string> error;        // the last failure of a check or a download
  std::optional<UpdateRecord> pending_update;    // what the download fetches
  std::optional<ArchiveBytes> downloaded_bytes;  // the verified archive
};

class UpdaterStore {
 public:
  // Phase idle, the given current version, every other field absent.
  explicit UpdaterStore(std::string current_version = std::string(current_version_text()));
  UpdaterStore(const UpdaterStore&) = delete;
  UpdaterStore& operator=(const UpdaterStore&) = delete;

  // Runs `access` on the state under the lock and answers what it answers. The one way to read
  // or write the state: keep `access` short, and never wait, emit or take another lock in it.
  // An exception that leaves `access` poisons the store (and goes on to the caller); every
  // later access then stops the process with "updater lock".
  template <typename F>
  decltype(auto) with_lock(F&& access) {
    std::lock_guard lock(mutex_);
    if (poisoned_) stop_poisoned();
    PoisonOnThrow poison{poisoned_};
    return std::forward<F>(access)(inner_);
  }

  // A copy of the six reported fields, with `enabled` as given.
  UpdateStatusPayload snapshot(bool enabled);
  // Phase error, `error` the message, the downloaded bytes dropped; nothing else changes.
  // Emits nothing.
  void set_error(std::string message);

 private:
  // Sets the flag when it is destroyed by an exception that left the locked section.
  struct PoisonOnThrow {
    bool& poisoned;
    int uncaught = std::uncaught_exceptions();
    ~PoisonOnThrow() {
      if (std::uncaught_exceptions() > uncaught) poisoned = true;
    }
  };
  [[noreturn]] static void stop_poisoned();

  std::mutex mutex_;
  bool poisoned_ = false;
  UpdaterInner inner_;
};

}  // namespace vostrel::app_updater
