/*
 * Parses opener scope values into URL or path entries and decides open_url calls against them.
 * from_scope_value turns each map into an entry with a compiled glob and a program rule.
 * combine_opener_scopes gathers pointers to both scopes' entries, and url_allowed checks them deny
 * list first. open_url reads the arguments, decides, and only then calls the opener.
 */
#include "context/opener_scope.h"

#include "context/command_arguments.h"

namespace vostrel::context {
namespace {

// An absent or null `app` gives the default rule; true gives kAny, false kNever, and a text gives
// kProgram with that name. A number, list or map is an error that from_scope_value passes on.
Result<OpenerApp> parse_app(const ScopeMap& map) {
  const auto found = map.find(std::string_view("app"));
  if (found == map.end()) return OpenerApp{};
  const auto& value = found->second.value;
  if (std::holds_alternative<std::nullptr_t>(value)) return OpenerApp{};
  if (const bool* flag = std::get_if<bool>(&value)) {
    return OpenerApp{*flag ? OpenerApp::Rule::kAny : OpenerApp::Rule::kNever, {}};
  }
  if (const std::string* program = std::get_if<std::string>(&value)) {
    return OpenerApp{OpenerApp::Rule::kProgram, *program};
  }
  return err("opener scope entry: `app` must be a boolean, a program name or null");
}

// Null both when `key` is missing and when its value is not text, so {"url": 5, "path": "docs"} is
// read as a path entry rather than refused.
const std::string* text_field(const ScopeMap& map, std::string_view key) {
  const auto found = map.find(key);
  if (found == map.end()) return nullptr;
  return std::get_if<std::string>(&found->second.value);
}

bool app_accepts(const OpenerApp& app, const std::optional<std::string>& with) noexcept {
  switch (app.rule) {
    case OpenerApp::Rule::kDefault:
      return !with.has_value();
    case OpenerApp::Rule::kAny:
      return true;
    case OpenerApp::Rule::kNever:
      return false;
    case OpenerApp::Rule::kProgram:
      return with.has_value() && *with == app.program;
  }
  // Reached only for a rule outside the four enumerators; such an entry accepts nothing.
  return false;
}

}  // namespace

Result<OpenerScopeEntry> OpenerScopeEntry::from_scope_value(const ScopeValue& value) {
  const ScopeMap* map = std::get_if<ScopeMap>(&value.value);
  if (map == nullptr) return err("opener scope entry: expected a map with `url` or `path`");
  OpenerScopeEntry entry;
  // `url` is tried first, so a map holding both keys gives a URL entry and its `path` is ignored.
  // A glob that does not compile fails the whole entry.
  if (const std::string* url = text_field(*map, "url")) {
    auto glob = web::compile_glob(*url);
    if (!glob) return err(glob.error());
    entry.kind = Kind::kUrl;
    entry.pattern_text = *url;
    entry.url = std::move(glob).value();
  } else if (const std::string* path = text_field(*map, "path")) {
    entry.kind = Kind::kPath;
    entry.pattern_text = *path;
  } else {
    return err("opener scope entry: expected a map with `url` or `path`");
  }
  // `app` is parsed for path entries too, so a bad `app` fails them even though no URL check
  // consults a path entry.
  auto app = parse_app(*map);
  if (!app) return err(app.error());
  entry.app = std::move(app).value();
  return entry;
}

// The lists point into both scopes' vectors and are valid only while those vectors live unchanged.
OpenerScopeLists combine_opener_scopes(const OpenerScope& command_scope,
                                       const OpenerScope& plugin_scope) {
  OpenerScopeLists lists;
  for (const OpenerScope* scope : {&command_scope, &plugin_scope}) {
    for (const OpenerScopeEntry& entry : scope->allow) lists.allow.push_back(&entry);
    for (const OpenerScopeEntry& entry : scope->deny) lists.deny.push_back(&entry);
  }
  return lists;
}

bool entry_matches_url(const OpenerScopeEntry& entry, std::string_view url,
                       const std::optional<std::string>& with) noexcept {
  return entry.kind == OpenerScopeEntry::Kind::kUrl && web::glob_matches(entry.url, url) &&
         app_accepts(entry.app, with);
}

bool url_allowed(const OpenerScopeLists& lists, std::string_view url,
                 const std::optional<std::string>& with) noexcept {
  // A matching deny entry wins over any allow entry. Each list decides on its first match, so
  // order inside a list never changes the answer; an empty allow list refuses every URL.
  for (const OpenerScopeEntry* entry : lists.deny) {
    if (entry_matches_url(*entry, url, with)) return false;
  }
  for (const OpenerScopeEntry* entry : lists.allow) {
    if (entry_matches_url(*entry, url, with)) return true;
  }
  return false;
}

std::string url_not_allowed_text(std::string_view url, const std::optional<std::string>& with) {
  std::string text = "Not allowed to open url ";
  text.append(url);
  if (with) text.append(" with ").append(*with);
  return text;
}

Result<nlohmann::json> open_url(const OpenerScope& command_scope, const OpenerScope& plugin_scope,
                                const CommandArguments& arguments, const UrlOpener& opener) {
  // `url` is read before `with`, so when both are bad the `url` error is reported.
  auto url = read_text_argument(arguments, kOpenUrlCommand, "url");
  if (!url) return err(url.error());
  auto with = read_optional_text_argument(arguments, kOpenUrlCommand, "with");
  if (!with) return err(with.error());
  const OpenerScopeLists lists = combine_opener_scopes(command_scope, plugin_scope);
  if (!url_allowed(lists, *url, *with)) return err(url_not_allowed_text(*url, *with));
  if (auto opened = opener(*url, *with); !opened) return err(opened.error());
  return nlohmann::json(nullptr);
}

}  // namespace vostrel::context
