#include "app_updater/configured.h"

#include <string_view>

#include "web/whitespace.h"

namespace vostrel::app_updater {
namespace {

// The updater's entry when it is an object, the only kind of entry in which the JSON pointers
// "/plugins/updater/<name>" find members; null otherwise.
const nlohmann::json* updater_entry(const context::AppConfiguration& configuration) {
  const auto entry = configuration.plugins.find("updater");
  if (entry == configuration.plugins.end() || !entry->second.is_object()) return nullptr;
  return &entry->second;
}

// The member `name` of an updater entry that is an object (or null).
const nlohmann::json* member(const nlohmann::json* entry, std::string_view name) {
  if (entry == nullptr) return nullptr;
  const auto found = entry->find(name);
  return found == entry->end() ? nullptr : &*found;
}

}  // namespace

bool updater_enabled(const context::AppConfiguration& configuration) {
  // Three conditions that read the configuration only, so their order does not change the
  // answer: the key, the endpoints, and last the dearest, the walk over every path, each only
  // when the ones before it hold.
  const nlohmann::json* entry = updater_entry(configuration);
  const nlohmann::json* pubkey = member(entry, "pubkey");
  std::string_view key;
  if (pubkey != nullptr && pubkey->is_string()) key = pubkey->get_ref<const std::string&>();
  if (web::trim_white_space(key).empty()) return false;
  const nlohmann::json* endpoints = member(entry, "endpoints");
  if (endpoints == nullptr || !endpoints->is_array() || endpoints->empty()) return false;
  return context::configuration_paths_are_utf8(configuration);
}

bool updater_enabled(const shell::AppHandle& app) { return updater_enabled(app.config()); }

}  // namespace vostrel::app_updater
