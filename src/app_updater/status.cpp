/*
 * Turns an UpdateStatusPayload into JSON, either as text written key by key in a fixed order or as
 * an nlohmann value; both give the phase by phase_text and write every absent optional as null.
 */
#include "app_updater/status.h"

#include <array>
#include <cmath>

#include "web/json_write.h"

namespace vostrel::app_updater {
namespace {

// The order must follow the UpdatePhase enumerators, since phase_text indexes by value: kIdle is 0
// and gives "idle", kError is 5 and gives "error".
constexpr std::array<std::string_view, 6> kPhaseTexts{"idle",        "checking", "available",
                                                      "downloading", "ready",    "error"};

void append_text_or_null(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    web::append_json_quoted(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace

std::string_view phase_text(UpdatePhase phase) {
  // Valid only for the six enumerators; the cast value is used as an array index.
  return kPhaseTexts[static_cast<std::size_t>(phase)];
}

std::string status_json_text(const UpdateStatusPayload& status) {
  // Room for the keys, the numbers and the texts as they stand (escapes may add to them), so
  // that the record is written in one allocation as a rule.
  const auto text_size = [](const std::optional<std::string>& text) {
    return text ? text->size() : std::size_t{0};
  };
  std::string out;
  // With only a five-byte current version and no other texts, this reserves 165 bytes.
  out.reserve(160 + status.current_version.size() + text_size(status.new_version) +
              text_size(status.notes) + text_size(status.error));
  out += "{\"enabled\":";
  out += status.enabled ? "true" : "false";
  out += ",\"phase\":";
  web::append_json_quoted(out, phase_text(status.phase));
  out += ",\"currentVersion\":";
  web::append_json_quoted(out, status.current_version);
  out += ",\"newVersion\":";
  append_text_or_null(out, status.new_version);
  out += ",\"notes\":";
  append_text_or_null(out, status.notes);
  out += ",\"progressPercent\":";
  // json_number writes a value that is not finite as null.
  out += status.progress_percent ? web::json_number(*status.progress_percent) : "null";
  out += ",\"error\":";
  append_text_or_null(out, status.error);
  out += '}';
  return out;
}

nlohmann::json status_json(const UpdateStatusPayload& status) {
  auto text_or_null = [](const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
  };
  // An nlohmann object keeps its keys sorted, so this value lists them alphabetically, not in the
  // text form's order.
  nlohmann::json out = nlohmann::json::object();
  out["enabled"] = status.enabled;
  out["phase"] = std::string(phase_text(status.phase));
  out["currentVersion"] = status.current_version;
  out["newVersion"] = text_or_null(status.new_version);
  out["notes"] = text_or_null(status.notes);
  // Mirrors the text form, where json_number writes a value that is not finite as null.
  out["progressPercent"] = status.progress_percent && std::isfinite(*status.progress_percent)
                               ? nlohmann::json(*status.progress_percent)
                               : nlohmann::json(nullptr);
  out["error"] = text_or_null(status.error);
  return out;
}

}  // namespace vostrel::app_updater
