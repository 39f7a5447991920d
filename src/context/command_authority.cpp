/*
 * Decides which grants admit a call: deny grants are tried first, against the caller's origin
 * alone, and allow grants must then fit both origin and labels. The constructor builds the index
 * over the moved-in table, so table_ must be declared and initialised before index_.
 */
#include "context/command_authority.h"

#include "web/glob.h"
#include "web/origin_pattern.h"

namespace vostrel::context {

bool grant_labels_fit(const CommandGrant& grant, std::string_view window_label,
                      std::string_view webview_label) {
  // Web-view patterns are tried before window patterns; a match in either list is enough.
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
      index_(table_.allow_table, table_.deny_table),
      state_(std::make_unique<State>()) {}

GrantList CommandAuthority::matching_grants(std::string_view key, std::string_view window_label,
                                            std::string_view webview_label,
                                            const CallerOrigin& caller) const {
  GrantList result;
  const IndexedGrants found = index_.lookup(key);
  if (found.deny != nullptr) {
    for (const CommandGrant& grant : *found.deny) {
      // Labels play no part in a deny.
      if (grant_origin_fits(grant.origin(), caller)) return result;
    }
  }
  if (found.allow == nullptr) return result;
  for (const CommandGrant& grant : *found.allow) {
    if (grant_origin_fits(grant.origin(), caller) &&
        grant_labels_fit(grant, window_label, webview_label)) {
      result.push_back(grant);
    }
  }
  return result;
}

}  // namespace vostrel::context
