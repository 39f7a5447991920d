/*
 * Answers the path family of commands. handle_path_command claims a call by its name, and
 * path_answer reads that command's JSON arguments and hands them to the string functions below.
 * Those functions treat '/' as the only separator. Only resolve reads the current folder, and only
 * resolve_directory asks for a base directory.
 */
#include "shell/path_commands.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "context/command_arguments.h"
#include "shell/app_core.h"
#include "shell/dirs.h"
#include "shell/family_arguments.h"
#include "web/json_read.h"

namespace vostrel::shell {
namespace {

using family_args::json_arguments;
using family_args::member;
using family_args::missing;
using family_args::read_text_list;
using family_args::settle;
using family_args::wrong_kind;
using nlohmann::json;

// Splits at each '/' and drops the empty names left by leading, trailing or doubled slashes, so
// "/a//b/" gives a and b. The loop runs while start <= size so that the last name, which has no
// slash after it, is still taken.
std::vector<std::string_view> names_of(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// A lone "/" is kept as it is, so "/a//" gives "/a" and "///" gives "/".
std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// A number or a string of the right kind that names no directory falls through to the "unknown
// directory" error; any other kind fails as the wrong kind.
Result<BaseDirectory> read_directory(const json& arguments, std::string_view command) {
  constexpr std::string_view kKey = "directory";
  const json* found = member(arguments, kKey);
  if (found == nullptr) return missing(command, kKey);
  if (found->is_number_integer()) {
    if (auto numbered = base_directory_numbered(found->get<std::int64_t>())) return *numbered;
  } else if (found->is_string()) {
    if (auto named = base_directory_named(found->get_ref<const std::string&>())) return *named;
  } else {
    return wrong_kind(command, kKey, *found, "a directory name or number");
  }
  return err(context::invalid_args_text(kKey, command, "unknown directory " + web::json_kind(*found)));
}

Result<std::string> read_path(const json& arguments, std::string_view command) {
  auto path = context::read_text_argument(arguments, command, "path");
  if (!path.ok()) return err(path.error());
  return std::move(path).value();
}

Result<json> path_answer(const context::InvokedCommand& call, const CallSite& site) {
  const std::string_view name = call.name();
  const bool lists = name == "join" || name == "resolve";
  const std::string_view first_key = lists                         ? "paths"
                                     : name == "resolve_directory" ? "directory"
                                                                   : "path";
  auto arguments = json_arguments(call.arguments, name, first_key);
  if (!arguments.ok()) return err(arguments.error());
  const json& args = **arguments;

  if (lists) {
    auto parts = read_text_list(args, name, "paths");
    if (!parts.ok()) return err(parts.error());
    if (name == "join") return json(join_paths(*parts));
    // Relative parts are resolved against the process's current folder; if that folder cannot be
    // read, the call fails.
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return err("the current folder is unknown: " + error.message());
    return json(resolve_paths(here.string(), *parts));
  }
  if (name == "resolve_directory") {
    auto directory = read_directory(args, name);
    if (!directory.ok()) return err(directory.error());
    // Without a path, the base directory itself is the answer. With one, the path is joined onto
    // the base, so an absolute path replaces the base.
    auto path = context::read_optional_text_argument(call.arguments, name, "path");
    if (!path.ok()) return err(path.error());
    auto base = resolve_base_directory(*directory, site.app.context().configuration.identifier);
    if (!base.ok()) return err(base.error());
    if (!path->has_value()) return json(base->string());
    return json(join_paths({base->string(), **path}));
  }
  auto path = read_path(args, name);
  if (!path.ok()) return err(path.error());
  if (name == "normalize") return json(normalize_path(*path));
  if (name == "dirname") return json(path_dirname(*path));
  if (name == "extname") return json(path_extname(*path));
  if (name == "is_absolute") return json(path->starts_with('/'));
  // basename
  auto ext = context::read_optional_text_argument(call.arguments, name, "ext");
  if (!ext.ok()) return err(ext.error());
  return json(path_basename(*path, ext->value_or(std::string())));
}

bool is_path_command(std::string_view name) {
  return name == "basename" || name == "dirname" || name == "extname" || name == "is_absolute" ||
         name == "join" || name == "normalize" || name == "resolve" || name == "resolve_directory";
}

}  // namespace

bool handle_path_command(context::InvokedCommand& call, const CallSite& site) {
  if (!is_path_command(call.name())) return false;
  // A call whose arguments cannot be read is still reported as handled.
  if (!context::read_arguments(call)) return true;
  return settle(call, path_answer(call, site));
}

// Drops "." and folds each ".." into the kept name before it. A ".." with nothing to fold stays in
// a relative path but is dropped at the root. Examples: "a/../../b/" gives "../b/", "/../x" gives
// "/x", and "./" gives ".".
std::string normalize_path(std::string_view path) {
  const bool absolute = path.starts_with('/');
  const bool trailing = path.size() > 1 && path.ends_with('/');
  std::vector<std::string_view> kept;
  for (std::string_view name : names_of(path)) {
    if (name == ".") continue;
    if (name == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (absolute) continue;  // nothing above the root
    }
    kept.push_back(name);
  }
  std::string normal = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) normal += '/';
    normal += kept[i];
  }
  if (normal.empty()) return ".";
  // A trailing slash is put back only when some name is left, so "/a/../" gives "/" and not "//".
  if (trailing && !kept.empty()) normal += '/';
  return normal;
}

// Skips empty parts, starts over at each absolute part, and normalises the result: ("a", "", "/b",
// "c/..") gives "/b". With no non-empty part the answer is ".".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (part.starts_with('/') || joined.empty()) {
      joined = part;
    } else {
      joined += '/';
      joined += part;
    }
  }
  return joined.empty() ? std::string(".") : normalize_path(joined);
}

// The base comes first, so relative parts land under it and an absolute part replaces it. Any
// trailing slash that normalising kept is then removed, except from the root.
std::string resolve_paths(const std::string& base, const std::vector<std::string>& parts) {
  std::vector<std::string> all{base};
  all.insert(all.end(), parts.begin(), parts.end());
  return std::string(without_trailing_separators(join_paths(all)));
}

std::string path_basename(std::string_view path, std::string_view ext) {
  path = without_trailing_separators(path);
  if (path == "/") return {};
  // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken.
  std::string_view name = path.substr(path.rfind('/') + 1);
  // ext is removed only when something is left: ("a/.txt", ".txt") stays ".txt".
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string path_dirname(std::string_view path) {
  path = without_trailing_separators(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The parent's own trailing slashes are trimmed too, so "a//b" gives "a". "/b" leaves an empty
  // parent, which is answered as "/".
  std::string_view parent = without_trailing_separators(path.substr(0, slash));
  if (parent.empty() || parent == "/") return "/";
  return std::string(parent);
}

std::string path_extname(std::string_view path) {
  const std::string name = path_basename(path);
  if (name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension: ".bashrc" has none, "a.tar.gz" gives
  // ".gz", and "a." gives ".".
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot);
}

}  // namespace vostrel::shell
