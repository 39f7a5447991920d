// The update phase and the status record that pages receive, as a command result and as the
// payload of the status event.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vostrel::app_updater {

enum class UpdatePhase { kIdle, kChecking, kAvailable, kDownloading, kReady, kError };

// "idle", "checking", "available", "downloading", "ready", "error".
std::string_view phase_text(UpdatePhase phase);

struct UpdateStatusPayload {
  bool enabled = false;
  UpdatePhase phase = UpdatePhase::kIdle;
  std::string current_version;
  std::optional<std::string> new_version;
  std::optional<std::string> notes;
  std::optional<double> progress_percent;
  std::optional<std::string> error;

  friend bool operator==(const UpdateStatusPayload&, const UpdateStatusPayload&) = default;
};

// The JSON form: one object with the keys enabled, phase, currentVersion, newVersion, notes,
// progressPercent and error, in this order, absent values as null; the progress in its
// shortest form with a whole value keeping one fractional digit (0.0, 100.0), null when it is
// not finite.
std::string status_json_text(const UpdateStatusPayload& status);

// The same record as a JSON value, for the shell's answers and events.
nlohmann::json status_json(const UpdateStatusPayload& status);

}  // namespace vostrel::app_updater
