/*
 * Walks every grant of the command access table and keeps, for one window, the origins whose
 * documents may get the internal object. The local origin is added at most once, and each remote
 * grant's pattern text is added once, in the order it is first met.
 */
#include "shell/ipc.h"

#include <algorithm>
#include <vector>

#include "context/command_access_table.h"
#include "context/local_origin.h"

namespace vostrel::shell {
namespace {

bool any_matches(const std::vector<web::LabelPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const web::LabelPattern& pattern) {
    return web::label_pattern_matches(pattern, label);
  });
}

// Each window has one web view of the same label, so a grant names the window through either
// of its label lists.
bool names_window(const context::CommandGrant& grant, std::string_view window_label) {
  return any_matches(grant.webview_patterns(), window_label) ||
         any_matches(grant.window_patterns(), window_label);
}

}  // namespace

PageAdmission page_admission(const context::CommandAccessTable& table,
                             std::string_view window_label) {
  PageAdmission admission;
  for (const auto& [key, grants] : table.allow_table) {
    for (const auto& grant : grants) {
      if (!names_window(grant, window_label)) continue;
      if (grant.origin().is_local()) {
        // Every local grant stands for the same local origin, so only the first one met adds it.
        if (admission.local_origins.empty()) {
          admission.local_origins.emplace_back(context::kLocalOrigin);
        }
        continue;
      }
      // Remote patterns are compared by their text, so two commands granted to the same pattern
      // add it only once.
      const std::string& text = grant.origin().pattern()->pattern_text;
      auto& remotes = admission.remote_patterns;
      if (std::find(remotes.begin(), remotes.end(), text) == remotes.end()) {
        remotes.push_back(text);
      }
    }
  }
  return admission;
}

}  // namespace vostrel::shell
