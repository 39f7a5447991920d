// Permission manifests: each command family's named permissions and its default group, as
// declared at build time. The command access table is resolved from them; at run time nothing
// reads them once the command authority holds them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vostrel::context {

// A map keyed by text, ordered byte by byte with a key that is a prefix of another first
// (std::string compares as unsigned bytes). Lookups are byte-exact; the transparent comparator
// lets them take a std::string_view without building a string.
template <typename Value>
using ByteOrderMap = std::map<std::string, Value, std::less<>>;

struct ScopeValue;
using ScopeList = std::vector<ScopeValue>;
using ScopeMap = ByteOrderMap<ScopeValue>;

// A scope value: null, boolean, number (signed 64-bit integer or double), text, list or map.
// Each value owns its content.
struct ScopeValue {
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, ScopeList, ScopeMap> value =
      nullptr;

  ScopeValue() = default;
  ScopeValue(bool b) : value(b) {}                          // NOLINT: implicit
  ScopeValue(std::int64_t n) : value(n) {}                  // NOLINT: implicit
  ScopeValue(double d) : value(d) {}                        // NOLINT: implicit
  ScopeValue(std::string text) : value(std::move(text)) {}  // NOLINT: implicit
  ScopeValue(ScopeList list) : value(std::move(list)) {}    // NOLINT: implicit
  ScopeValue(ScopeMap map) : value(std::move(map)) {}       // NOLINT: implicit

  friend bool operator==(const ScopeValue&, const ScopeValue&) = default;
};

// The JSON value of the same shape, as a command receives it.
nlohmann::json scope_value_to_json(const ScopeValue& value);

// The two lists of command names a permission allows and denies (bare names, snake case).
struct PermissionCommands {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// Scope entries a permission contributes; an absent list differs from an empty one.
struct PermissionScope {
  std::optional<std::vector<ScopeValue>> allow;
  std::optional<std::vector<ScopeValue>> deny;
};

enum class PlatformKind { kMacOS, kWindows, kLinux, kAndroid, kIOS };

struct CommandPermission {
  std::string identifier;
  PermissionCommands commands;
  std::optional<std::string> description;
  PermissionScope scope;
  std::optional<std::vector<PlatformKind>> platforms;
  std::optional<std::uint64_t> version;
};

// A set of permissions: "default" for every default group. `members` keeps its stored order;
// a member is an identifier of the same manifest or "manifest:identifier".
struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct PermissionManifest {
  std::optional<PermissionGroup> default_group;
  std::optional<nlohmann::json> global_scope_schema;
  ByteOrderMap<CommandPermission> permissions;
  ByteOrderMap<PermissionGroup> groups;
};

using PermissionManifestMap = ByteOrderMap<PermissionManifest>;

// A permission reference split at its last colon: {manifest, identifier}; a reference without a
// colon names `owner`'s manifest.
struct PermissionReference {
  std::string manifest;
  std::string identifier;
};
PermissionReference split_permission_reference(std::string_view reference, std::string_view owner);

}  // namespace vostrel::context
