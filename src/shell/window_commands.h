// The window shell's built-in "window", "webview" and "path" plug-ins: what a window and its web
// view show of themselves (read through the backend), the maximize and developer-tools toggles,
// and path operations with the desktop's standard folders.
//
// Each handler takes an admitted call on the main thread, answers it at once (moving the answer
// out of `call`) and returns true when it knows the command; it returns false and leaves the call
// untouched for any other command name.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/command_call.h"
#include "shell/app.h"
#include "shell/backend.h"
#include "base/result.h"

namespace vostrel::shell {

inline constexpr std::string_view kWindowPluginName = "window";
inline constexpr std::string_view kWebviewPluginName = "webview";
inline constexpr std::string_view kPathPluginName = "path";

// Window commands. The optional text argument `label` names the window; without it the call is
// about the calling window. `windows` are the labels of the application's windows, in label
// order (get_all_windows answers them).
//
// Answers: sizes {"width", "height"} and positions {"x", "y"} in physical pixels; flags as
// booleans; "title" a text; "theme" "light" or "dark"; "scale_factor" a number; monitors as
// monitor_record() or null; "monitor_from_point" (arguments `x`, `y`, physical) the monitor
// holding that point or null; "internal_toggle_maximize" toggles a window that can be resized
// and maximized and answers null. "activity_name" and "scene_identifier" name things of other
// systems and are rejected.
bool handle_window_command(context::InvokedCommand& call, const CallSite& site,
                           const std::vector<std::string>& windows);

// Web-view commands; each window has one web view of its label. The optional text argument
// `label` names the web view, the calling one without it. "get_all_webviews" answers
// [{"label", "windowLabel"}]; "webview_position" and "webview_size" the view's place inside its
// window in physical pixels; "internal_toggle_devtools" and "clear_all_browsing_data" null.
bool handle_webview_command(context::InvokedCommand& call, const CallSite& site,
                            const std::vector<std::string>& windows);

// Path commands on POSIX paths, lexically (nothing is looked up on disk; see the path functions
// below): basename (`path`, optional `ext`), dirname, extname, is_absolute, normalize (`path`),
// join, resolve (`paths`, a list of texts) and resolve_directory (`directory`, optional `path`).
bool handle_path_command(context::InvokedCommand& call, const CallSite& site);

// {"name", "position": {"x", "y"}, "size": {"width", "height"}, "workArea": {"position",
// "size"}, "scaleFactor"}.
nlohmann::json monitor_record(const MonitorInfo& monitor);

// --- Path rules ----------------------------------------------------------------------------
// '/' is the only separator and runs of it count as one. A trailing separator is kept by
// normalize and join when the result still ends in a name.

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

// The standard folders that resolve_directory names, by name or by number (the first is 1):
//  1 Audio (XDG_MUSIC_DIR)        2 Cache (XDG_CACHE_HOME)         3 Config (XDG_CONFIG_HOME)
//  4 Data (XDG_DATA_HOME)         5 LocalData (XDG_DATA_HOME)      6 Document (XDG_DOCUMENTS_DIR)
//  7 Download (XDG_DOWNLOAD_DIR)  8 Picture (XDG_PICTURES_DIR)     9 Public (XDG_PUBLICSHARE_DIR)
// 10 Video (XDG_VIDEOS_DIR)      11 Resource (the program's folder) 12 Temp ($TMPDIR or /tmp)
// 13 AppConfig, 14 AppData, 15 AppLocalData, 16 AppCache: Config, Data, LocalData and Cache
//    joined with the application identifier; 17 AppLog: AppLocalData/logs
// 18 Desktop (XDG_DESKTOP_DIR)   19 Executable ($HOME/.local/bin)  20 Font (Data/fonts)
// 21 Home ($HOME)                22 Runtime (XDG_RUNTIME_DIR)       23 Template (XDG_TEMPLATES_DIR)
// The user folders come from $XDG_CONFIG_HOME/user-dirs.dirs, else the usual English names in
// the home folder ("Downloads", "Documents", ...).
enum class BaseDirectory {
  kAudio = 1,
  kCache,
  kConfig,
  kData,
  kLocalData,
  kDocument,
  kDownload,
  kPicture,
  kPublic,
  kVideo,
  kResource,
  kTemp,
  kAppConfig,
  kAppData,
  kAppLocalData,
  kAppCache,
  kAppLog,
  kDesktop,
  kExecutable,
  kFont,
  kHome,
  kRuntime,
  kTemplate,
};
std::optional<BaseDirectory> base_directory_named(std::string_view name);
// Fails with "unknown path" when the environment names no such folder.
Result<std::filesystem::path> resolve_base_directory(BaseDirectory directory,
                                                     std::string_view identifier);

}  // namespace vostrel::shell
