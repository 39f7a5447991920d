#include "app_updater/configured.h"

#include "web/whitespace.h"

namespace vostrel::app_updater {
namespace {

// The value a JSON pointer names in `document`, or null when it names nothing.
const nlohmann::json* lookup(const nlohmann::json& document, const char* pointer) {
  const nlohmann::json::json_pointer path(pointer);
  if (!document.contains(path)) return nullptr;
  return &document.at(path);
}

}  // namespace

bool updater_enabled(const context::AppConfiguration& configuration) {
  auto document = context::configuration_json(configuration);
  if (!document.ok()) return false;
  // Both lookups are always made.
  const nlohmann::json* pubkey = lookup(document.value(), "/plugins/updater/pubkey");
  const nlohmann::json* endpoints = lookup(document.value(), "/plugins/updater/endpoints");
  std::string_view key;
  if (pubkey != nullptr && pubkey->is_string()) key = pubkey->get_ref<const std::string&>();
  const bool has_key = !web::trim_white_space(key).empty();
  const bool has_endpoints = endpoints != nullptr && endpoints->is_array() && !endpoints->empty();
  return has_key && has_endpoints;
}

bool updater_enabled(const shell::AppHandle& app) { return updater_enabled(app.config()); }

}  // namespace vostrel::app_updater
