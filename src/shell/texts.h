// Answer texts of the window shell that more than one function gives, so each is written once
// (kWebviewNotFound stands beside its twin kWindowNotFound). A text that one function alone
// gives stays beside that function.
#pragma once

namespace vostrel::shell {

inline constexpr char kWindowNotFound[] = "window not found";
inline constexpr char kWebviewNotFound[] = "webview not found";
inline constexpr char kNotRunning[] = "the application is not running";
inline constexpr char kDuplicateLabel[] = "a window with the same label already exists";
inline constexpr char kInvalidEventName[] =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
// A standard folder that the environment does not name.
inline constexpr char kUnknownPath[] = "unknown path";

}  // namespace vostrel::shell
