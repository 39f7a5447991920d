// The command access table: for each command key, the grants that admit it, and the scope
// entries that admitted commands read. Built once at start, read-only afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "context/permission_manifest.h"
#include "web/glob.h"
#include "web/origin_pattern.h"

namespace vostrel::context {

// Which pages a grant fits: the local origin, or the remote pages whose URL matches a compiled
// origin pattern. The pattern is held in place: a grant's rules are one shared object already,
// so its pattern needs no allocation of its own. Copies share the compiled pattern.
class GrantOrigin {
 public:
  static GrantOrigin local() { return GrantOrigin(); }
  static GrantOrigin remote(web::OriginPattern pattern) {
    GrantOrigin origin;
    origin.pattern_.emplace(std::move(pattern));
    return origin;
  }

  bool is_local() const noexcept { return !pattern_.has_value(); }
  // The pattern of a remote grant; null for a local one.
  const web::OriginPattern* pattern() const noexcept {
    return pattern_.has_value() ? &*pattern_ : nullptr;
  }

 private:
  GrantOrigin() = default;
  std::optional<web::OriginPattern> pattern_;
};

// What a grant checks of its caller: the origin and the compiled label globs.
struct GrantRules {
  GrantOrigin origin = GrantOrigin::local();
  std::vector<web::LabelPattern> window_patterns;
  std::vector<web::LabelPattern> webview_patterns;
};

// One way a command may be called. Its rules are compiled once and shared by every copy, so
// that copying a grant (as each admitted call does) touches one reference count.
struct CommandGrant {
  std::shared_ptr<const GrantRules> rules;  // never null
  std::optional<std::uint64_t> scope_number;

  const GrantOrigin& origin() const noexcept { return rules->origin; }
  const std::vector<web::LabelPattern>& window_patterns() const noexcept {
    return rules->window_patterns;
  }
  const std::vector<web::LabelPattern>& webview_patterns() const noexcept {
    return rules->webview_patterns;
  }
};

// Scope values that admitted commands receive as allow and deny entries.
struct ScopeEntries {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

struct CommandAccessTable {
  ByteOrderMap<std::vector<CommandGrant>> allow_table;
  ByteOrderMap<std::vector<CommandGrant>> deny_table;
  std::map<std::uint64_t, ScopeEntries> command_scope_table;
  ByteOrderMap<ScopeEntries> plugin_scope_table;
  bool app_acl_present = false;
};

}  // namespace vostrel::context
