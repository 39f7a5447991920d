// The window shell's built-in "window" and "webview" plug-ins: what a window and its web view
// show of themselves (read through the backend), and the maximize and developer-tools toggles.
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

#include "base/result.h"
#include "context/command_call.h"
#include "shell/app.h"
#include "shell/backend.h"

namespace vostrel::shell {

inline constexpr std::string_view kWindowPluginName = "window";
inline constexpr std::string_view kWebviewPluginName = "webview";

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

// {"name", "position": {"x", "y"}, "size": {"width", "height"}, "workArea": {"position",
// "size"}, "scaleFactor"}.
nlohmann::json monitor_record(const MonitorInfo& monitor);

}  // namespace vostrel::shell
