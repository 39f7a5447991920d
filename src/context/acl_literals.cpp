/*
 * Turns the generated access-table literals into compiled tables and builds manifest entries from
 * literal lists. Each grant literal's window and webview label texts, and its origin text unless
 * it is local, are parsed into patterns. Keys reach their grants through a shared pool of grant
 * literals and a reference list. The first text that fails to parse ends the whole build, and its
 * parser's message becomes the result.
 */
#include "context/acl_literals.h"

#include <string>

namespace vostrel::context {
namespace {

// Patterns keep the order of their texts; the first text that fails stops the loop and its error
// is returned.
Result<std::vector<web::LabelPattern>> compile_labels(std::span<const std::string_view> texts) {
  std::vector<web::LabelPattern> patterns;
  patterns.reserve(texts.size());
  for (std::string_view text : texts) {
    auto pattern = web::parse_label_pattern(text);
    if (!pattern) return err(pattern.error());
    patterns.push_back(std::move(pattern).value());
  }
  return patterns;
}

// A key's grants are refs[first, first + count), each an index into `grants`; first 5 and count 2
// use refs[5] and refs[6]. A key text that appears twice keeps only its later list.
Result<ByteOrderMap<std::vector<CommandGrant>>> build_key_table(
    std::span<const GrantLiteral> grants, std::span<const std::uint16_t> refs,
    std::span<const KeyLiteral> keys) {
  ByteOrderMap<std::vector<CommandGrant>> table;
  for (const KeyLiteral& key : keys) {
    std::vector<CommandGrant> list;
    list.reserve(key.count);
    for (std::uint16_t ref : refs.subspan(key.first, key.count)) {
      auto grant = build_command_grant(grants[ref]);
      if (!grant) return err(grant.error());
      list.push_back(std::move(grant).value());
    }
    table.insert_or_assign(std::string(key.key), std::move(list));
  }
  return table;
}

}  // namespace

// A local literal leaves rules.origin at its default. The scope number is copied only when it
// differs from kNoScopeNumber.
Result<CommandGrant> build_command_grant(const GrantLiteral& literal) {
  auto windows = compile_labels(literal.windows);
  if (!windows) return err(windows.error());
  auto webviews = compile_labels(literal.webviews);
  if (!webviews) return err(webviews.error());
  GrantRules rules;
  if (!literal.local) {
    auto pattern = web::parse_origin_pattern(literal.origin);
    if (!pattern) return err(pattern.error());
    rules.origin = GrantOrigin::remote(std::move(pattern).value());
  }
  rules.window_patterns = std::move(windows).value();
  rules.webview_patterns = std::move(webviews).value();
  CommandGrant grant;
  grant.rules = std::make_shared<const GrantRules>(std::move(rules));
  if (literal.scope_number != kNoScopeNumber) grant.scope_number = literal.scope_number;
  return grant;
}

// Both tables draw on the same grant pool. The allow table is built first, so its failure is the
// one reported.
Result<CommandAccessTable> build_command_access_table(const AccessTableLiteral& literal) {
  CommandAccessTable table;
  auto allow = build_key_table(literal.grants, literal.allow_refs, literal.allow_keys);
  if (!allow) return err(allow.error());
  auto deny = build_key_table(literal.grants, literal.deny_refs, literal.deny_keys);
  if (!deny) return err(deny.error());
  table.allow_table = std::move(allow).value();
  table.deny_table = std::move(deny).value();
  return table;
}

PermissionGroup default_group(std::initializer_list<std::string_view> members) {
  PermissionGroup group{"default", "", {}};
  group.members.reserve(members.size());
  for (std::string_view member : members) group.members.emplace_back(member);
  return group;
}

// An identifier added again replaces the earlier permission.
void add_permission(PermissionManifest& manifest, std::string_view identifier,
                    std::initializer_list<std::string_view> allow,
                    std::initializer_list<std::string_view> deny,
                    std::optional<std::vector<ScopeValue>> scope_allow,
                    std::optional<std::vector<ScopeValue>> scope_deny) {
  CommandPermission permission;
  permission.identifier = std::string(identifier);
  for (std::string_view command : allow) permission.commands.allow.emplace_back(command);
  for (std::string_view command : deny) permission.commands.deny.emplace_back(command);
  permission.scope.allow = std::move(scope_allow);
  permission.scope.deny = std::move(scope_deny);
  // The map key is a text of its own, equal to the identifier.
  manifest.permissions.insert_or_assign(std::string(identifier), std::move(permission));
}

ScopeValue scope_list(std::initializer_list<ScopeValue> items) { return ScopeList(items); }

// When a key repeats, the later value wins.
ScopeValue scope_map(std::initializer_list<std::pair<std::string_view, ScopeValue>> entries) {
  ScopeMap map;
  for (const auto& [key, value] : entries) map.insert_or_assign(std::string(key), value);
  return map;
}

}  // namespace vostrel::context
