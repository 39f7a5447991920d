// The literal form of a resolved capability, as the build-time generator writes it, and the
// helpers that turn literals into manifests and a command access table.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "context/command_access_table.h"
#include "context/permission_manifest.h"
#include "base/result.h"

namespace vostrel::context {

inline constexpr std::uint64_t kNoScopeNumber = std::numeric_limits<std::uint64_t>::max();

// One distinct grant: local, or remote with its origin text; its label globs.
struct GrantLiteral {
  bool local = false;
  std::string_view origin;
  std::span<const std::string_view> windows;
  std::span<const std::string_view> webviews;
  std::uint64_t scope_number = kNoScopeNumber;
};

// A command key and its grants: `count` indices into the grant list, starting at `first` in
// the table's list of grant references.
struct KeyLiteral {
  std::string_view key;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

struct AccessTableLiteral {
  std::span<const GrantLiteral> grants;
  std::span<const std::uint16_t> allow_refs;
  std::span<const KeyLiteral> allow_keys;
  std::span<const std::uint16_t> deny_refs;
  std::span<const KeyLiteral> deny_keys;
};

// Builds the allow and deny tables from literals, in key order, grant by grant: every grant
// compiles its own label globs and, when remote, its own origin pattern. The first text that
// does not parse ends the build with the parser's error. Scope tables are left empty.
Result<CommandAccessTable> build_command_access_table(const AccessTableLiteral& literal);

// Builds one grant from its literal.
Result<CommandGrant> build_command_grant(const GrantLiteral& literal);

// Manifest building blocks.
PermissionGroup default_group(std::initializer_list<std::string_view> members);
void add_permission(PermissionManifest& manifest, std::string_view identifier,
                    std::initializer_list<std::string_view> allow,
                    std::initializer_list<std::string_view> deny,
                    std::optional<std::vector<ScopeValue>> scope_allow = std::nullopt,
                    std::optional<std::vector<ScopeValue>> scope_deny = std::nullopt);
ScopeValue scope_list(std::initializer_list<ScopeValue> items);
ScopeValue scope_map(std::initializer_list<std::pair<std::string_view, ScopeValue>> entries);

}  // namespace vostrel::context
