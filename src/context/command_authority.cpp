#include "context/command_authority.h"

#include "web/glob.h"
#include "web/origin_pattern.h"

namespace vostrel::context {

bool grant_origin_fits(const GrantOrigin& origin, const CallerOrigin& caller) {
  if (origin.is_local() || caller.is_local()) return origin.is_local() && caller.is_local();
  return web::origin_pattern_matches(*origin.pattern(), *caller.url());
}

bool grant_labels_fit(const CommandGrant& grant, std::string_view window_label,
                      std::string_view webview_label) {
  for (const web::LabelPattern& pattern : grant.webview_patterns()) {
    if (web::label_pattern_matches(pattern, webview_label)) return true;
  }
  for (const web::LabelPattern& pattern : grant.window_patterns()) {
    if (web::label_pattern_matches(pattern, window_label)) return true;
  }
  return false;
}

CommandAuthority::CommandAuthority(PermissionManifestMap manifests, CommandAccessTable table)
    : manifests_(std::move(manifests)),
      table_(std::move(table)),
      allow_index_(table_.allow_table),
      deny_index_(table_.deny_table),
      state_(std::make_unique<State>()) {}

GrantList CommandAuthority::matching_grants(std::string_view key, std::string_view window_label,
                                            std::string_view webview_label,
                                            const CallerOrigin& caller) const {
  GrantList result;
  if (const auto* denied = deny_index_.find(key)) {
    for (const CommandGrant& grant : *denied) {
      // Labels play no part in a deny.
      if (grant_origin_fits(grant.origin(), caller)) return result;
    }
  }
  const auto* allowed = allow_index_.find(key);
  if (allowed == nullptr) return result;
  for (const CommandGrant& grant : *allowed) {
    if (grant_origin_fits(grant.origin(), caller) &&
        grant_labels_fit(grant, window_label, webview_label)) {
      result.push_back(grant);
    }
  }
  return result;
}

}  // namespace vostrel::context
