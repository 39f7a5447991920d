// The command authority: the run-time holder of the permission manifests, the command access
// table and the parsed-scope caches. Its lock (the authority lock) guards the lookups of the
// gate and the scope caches; the tables themselves never change after start.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "context/command_access_table.h"
#include "context/command_call.h"
#include "context/grant_index.h"
#include "context/grant_list.h"
#include "context/permission_manifest.h"
#include "context/scope_parsed.h"
#include "base/result.h"
#include "web/origin_pattern.h"
#include "web/url.h"

namespace vostrel::context {

// Who is calling: a page of the local origin, or a remote page with its URL. A remote origin
// refers to the caller URL of the call it describes and lives no longer than that call.
class CallerOrigin {
 public:
  static CallerOrigin local() noexcept { return CallerOrigin(nullptr); }
  static CallerOrigin remote(const web::Url& url) noexcept { return CallerOrigin(&url); }
  bool is_local() const noexcept { return url_ == nullptr; }
  const web::Url* url() const noexcept { return url_; }

 private:
  explicit CallerOrigin(const web::Url* url) : url_(url) {}
  const web::Url* url_;
};

// True when the grant's origin fits the caller: local to local only; remote only when the
// grant's origin pattern matches the whole caller URL. Inline: the lookup tries it on every
// grant of the key.
inline bool grant_origin_fits(const GrantOrigin& origin, const CallerOrigin& caller) {
  if (origin.is_local() || caller.is_local()) return origin.is_local() && caller.is_local();
  return web::origin_pattern_matches(*origin.pattern(), *caller.url());
}

// True when a web-view pattern matches `webview_label` or, failing that, a window pattern
// matches `window_label`. A grant with both lists empty fits no caller.
bool grant_labels_fit(const CommandGrant& grant, std::string_view window_label,
                      std::string_view webview_label);

class CommandAuthority {
 public:
  // An authority with no manifests and an empty table admits nothing that the check covers.
  CommandAuthority() : CommandAuthority({}, {}) {}
  CommandAuthority(PermissionManifestMap manifests, CommandAccessTable table);

  const PermissionManifestMap& manifests() const noexcept { return manifests_; }
  const CommandAccessTable& table() const noexcept { return table_; }

  // The authority lock. The gate holds it while it looks a call up; the scope operations take
  // it themselves.
  std::mutex& lock() const noexcept { return state_->lock; }

  // The grants of `key` that fit the caller, copied in table order; empty when a deny grant of
  // the key fits the caller's origin, when the key is missing, or when no grant fits. Reads the
  // tables only (the caller holds the lock where it must).
  GrantList matching_grants(std::string_view key, std::string_view window_label,
                                            std::string_view webview_label,
                                            const CallerOrigin& caller) const;

  // The plug-in-wide scope entries of one kind for `plugin_name`, parsed on first use and kept.
  // A value that does not parse gives its error and fills no cache slot.
  template <typename Entry>
  Result<std::shared_ptr<const ParsedScope<Entry>>> plugin_scope(
      std::string_view plugin_name) const;
  template <typename Entry>
  Result<std::shared_ptr<const ParsedScope<Entry>>> plugin_scope(const InvokedCommand& call) const {
    return plugin_scope<Entry>(call.plugin_name());
  }

  // The entries of one kind that the scope numbers of `grants` name, in grant order, allow
  // entries after allow entries and deny after deny; empty when no grant has a scope number.
  template <typename Entry>
  Result<ParsedScope<Entry>> command_scope(std::span<const CommandGrant> grants) const;
  template <typename Entry>
  Result<ParsedScope<Entry>> command_scope(const InvokedCommand& call) const {
    return command_scope<Entry>(call.matching_grants);
  }

 private:
  using Slot = std::shared_ptr<const void>;
  struct State {
    std::mutex lock;
    std::map<std::type_index, ByteOrderMap<Slot>> plugin_slots;
    std::map<std::type_index, std::map<std::uint64_t, Slot>> command_slots;
  };

  template <typename Entry>
  static Result<std::shared_ptr<const ParsedScope<Entry>>> parse_entries(
      const ScopeEntries* entries);

  PermissionManifestMap manifests_;
  CommandAccessTable table_;
  // Over table_'s allow and deny tables, which never change after start.
  GrantIndex index_;
  std::unique_ptr<State> state_;
};

// --- template definitions ----------------------------------------------------------------

template <typename Entry>
Result<std::shared_ptr<const ParsedScope<Entry>>> CommandAuthority::parse_entries(
    const ScopeEntries* entries) {
  auto parsed = std::make_shared<ParsedScope<Entry>>();
  if (entries != nullptr) {
    for (const ScopeValue& value : entries->allow) {
      auto entry = Entry::from_scope_value(value);
      if (!entry) return err(entry.error());
      parsed->allow.push_back(std::move(entry).value());
    }
    for (const ScopeValue& value : entries->deny) {
      auto entry = Entry::from_scope_value(value);
      if (!entry) return err(entry.error());
      parsed->deny.push_back(std::move(entry).value());
    }
  }
  return std::shared_ptr<const ParsedScope<Entry>>(std::move(parsed));
}

template <typename Entry>
Result<std::shared_ptr<const ParsedScope<Entry>>> CommandAuthority::plugin_scope(
    std::string_view plugin_name) const {
  std::lock_guard<std::mutex> guard(state_->lock);
  ByteOrderMap<Slot>& slots = state_->plugin_slots[std::type_index(typeid(Entry))];
  if (const auto found = slots.find(plugin_name); found != slots.end()) {
    return std::static_pointer_cast<const ParsedScope<Entry>>(found->second);
  }
  const auto entries = table_.plugin_scope_table.find(plugin_name);
  auto parsed =
      parse_entries<Entry>(entries == table_.plugin_scope_table.end() ? nullptr : &entries->second);
  if (!parsed) return parsed;
  slots.emplace(std::string(plugin_name), parsed.value());
  return parsed;
}

template <typename Entry>
Result<ParsedScope<Entry>> CommandAuthority::command_scope(
    std::span<const CommandGrant> grants) const {
  ParsedScope<Entry> combined;
  std::lock_guard<std::mutex> guard(state_->lock);
  for (const CommandGrant& grant : grants) {
    if (!grant.scope_number) continue;
    auto& slots = state_->command_slots[std::type_index(typeid(Entry))];
    std::shared_ptr<const ParsedScope<Entry>> scope;
    if (const auto found = slots.find(*grant.scope_number); found != slots.end()) {
      scope = std::static_pointer_cast<const ParsedScope<Entry>>(found->second);
    } else {
      const auto entries = table_.command_scope_table.find(*grant.scope_number);
      auto parsed = parse_entries<Entry>(
          entries == table_.command_scope_table.end() ? nullptr : &entries->second);
      if (!parsed) return err(parsed.error());
      scope = parsed.value();
      slots.emplace(*grant.scope_number, scope);
    }
    combined.allow.insert(combined.allow.end(), scope->allow.begin(), scope->allow.end());
    combined.deny.insert(combined.deny.end(), scope->deny.begin(), scope->deny.end());
  }
  return combined;
}

}  // namespace vostrel::context
