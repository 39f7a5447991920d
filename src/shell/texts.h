// The texts the window shell answers pages and the application with, each written once.
#pragma once

namespace vostrel::shell {

inline constexpr char kWindowNotFound[] = "window not found";
inline constexpr char kWebviewNotFound[] = "webview not found";
inline constexpr char kNotRunning[] = "the application is not running";
inline constexpr char kDuplicateLabel[] = "a window with the same label already exists";
inline constexpr char kInvalidEventName[] =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

}  // namespace vostrel::shell
