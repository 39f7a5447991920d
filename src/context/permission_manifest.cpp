/*
 * Converts scope values into JSON and splits permission references into manifest and identifier.
 */
#include "context/permission_manifest.h"

#include <type_traits>

namespace vostrel::context {

nlohmann::json scope_value_to_json(const ScopeValue& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, ScopeList>) {
          nlohmann::json list = nlohmann::json::array();
          for (const ScopeValue& item : v) list.push_back(scope_value_to_json(item));
          return list;
        } else if constexpr (std::is_same_v<T, ScopeMap>) {
          nlohmann::json map = nlohmann::json::object();
          for (const auto& [key, item] : v) map[key] = scope_value_to_json(item);
          return map;
        } else {
          return v;
        }
      },
      value.value);
}

PermissionReference split_permission_reference(std::string_view reference, std::string_view owner) {
  // The last colon decides: "a:b:c" gives {"a:b", "c"}, ":x" gives an empty manifest, and "x"
  // gives {owner, "x"}.
  const std::size_t colon = reference.rfind(':');
  if (colon == std::string_view::npos) return {std::string(owner), std::string(reference)};
  return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1))};
}

}  // namespace vostrel::context
