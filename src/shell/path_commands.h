// The window shell's built-in "path" plug-in: lexical operations on POSIX paths and the
// desktop's standard folders (shell/dirs.h).
//
// The handler takes an admitted call on the main thread, answers it at once (moving the answer
// out of `call`) and returns true when it knows the command; it returns false and leaves the call
// untouched for any other command name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "context/command_call.h"
#include "shell/app.h"

namespace vostrel::shell {

inline constexpr std::string_view kPathPluginName = "path";

// Path commands on POSIX paths, lexically (nothing is looked up on disk; see the path functions
// below): basename (`path`, optional `ext`), dirname, extname, is_absolute, normalize (`path`),
// join, resolve (`paths`, a list of texts) and resolve_directory (`directory`, optional `path`).
bool handle_path_command(context::InvokedCommand& call, const CallSite& site);

// The path rules. '/' is the only separator and runs of it count as one. A trailing separator is
// kept by normalize and join when the result still ends in a name.

// "." and empty names dropped, ".." takes away the name before it (at the root it is dropped,
// at the start of a relative path it stays); the empty path gives ".".
std::string normalize_path(std::string_view path);
// The parts one after another, normalized; an absolute part starts the path anew, empty parts
// are skipped; no parts (or only empty ones) give ".".
std::string join_paths(const std::vector<std::string>& parts);
// join_paths() from `base` (an absolute folder), without a trailing separator.
std::string resolve_paths(const std::string& base, const std::vector<std::string>& parts);
// The last name, trailing separators ignored ("" for the root); without `ext` at its end when it
// ends so and is more than that.
std::string path_basename(std::string_view path, std::string_view ext = {});
// All but the last name: "." for a name alone, "/" for the root and its names.
std::string path_dirname(std::string_view path);
// The last name's extension from its last dot, dot included; "" when it has none or only a
// leading dot (".bashrc"), and for "." and "..".
std::string path_extname(std::string_view path);

}  // namespace vostrel::shell
