// The opener plug-in's URL scope: which URLs a page may hand to the system opener, and with
// which program. Also the opener link script that the plug-in runs in its pages.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/command_call.h"
#include "context/permission_manifest.h"
#include "context/scope_parsed.h"
#include "web/glob.h"
#include "base/result.h"

namespace vostrel::context {

// Which program a URL entry lets the page name in the call's `with` argument.
struct OpenerApp {
  enum class Rule {
    kDefault,  // only when the call names no program
    kAny,      // true: whatever the call names, or nothing
    kNever,    // false: never
    kProgram,  // only when `with` equals `program` byte for byte
  };
  Rule rule = Rule::kDefault;
  std::string program;
};

// One parsed opener scope value: a URL entry (a glob over the whole URL text) or a path entry.
struct OpenerScopeEntry {
  enum class Kind { kUrl, kPath };
  Kind kind = Kind::kUrl;
  std::string pattern_text;  // the url or path text as written
  web::Glob url;             // compiled for URL entries
  OpenerApp app;

  // A map with "url" (a text, and an optional "app") gives a URL entry; a map with "path" a
  // path entry. Anything else is an error.
  static Result<OpenerScopeEntry> from_scope_value(const ScopeValue& value);
};

using OpenerScope = ParsedScope<OpenerScopeEntry>;

// The combined lists: the command scope's entries, then the plug-in scope's.
struct OpenerScopeLists {
  std::vector<const OpenerScopeEntry*> allow;
  std::vector<const OpenerScopeEntry*> deny;
};
OpenerScopeLists combine_opener_scopes(const OpenerScope& command_scope,
                                       const OpenerScope& plugin_scope);

// A URL entry whose glob matches the whole URL text as sent and whose program rule accepts
// `with`.
bool entry_matches_url(const OpenerScopeEntry& entry, std::string_view url,
                       const std::optional<std::string>& with) noexcept;

// Refused when a deny entry matches; allowed when an allow entry matches; refused otherwise.
bool url_allowed(const OpenerScopeLists& lists, std::string_view url,
                 const std::optional<std::string>& with) noexcept;

// "Not allowed to open url {url}", plus " with {program}" when one was named.
std::string url_not_allowed_text(std::string_view url, const std::optional<std::string>& with);

// Hands a URL (and the program, when named) to the system opener without waiting for it.
using UrlOpener =
    std::function<Result<void>(std::string_view url, const std::optional<std::string>& with)>;

inline constexpr std::string_view kOpenUrlCommand = "open_url";

// The opener's open_url: reads `url` and `with` from the page's arguments, decides by the two
// scopes and, when allowed, hands the URL to the system opener. Answers null, or fails with an
// argument text, the refusal text or the opener's failure text.
Result<nlohmann::json> open_url(const OpenerScope& command_scope, const OpenerScope& plugin_scope,
                                const CommandArguments& arguments, const UrlOpener& opener);

// The opener link script, run in every page of the shell's windows: turns link clicks that
// should open outside (target "_blank", or Ctrl/Shift held) on http, https, mailto and tel
// links into open_url calls.
std::string_view opener_link_script();

}  // namespace vostrel::context
