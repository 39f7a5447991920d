// The one-time web-data reset for the service's sign-in pages: once per cache version, the main
// web view's website data (caches, cookies, site storage) is cleared, and a marker in the local
// data directory remembers the version it was cleared for.
#pragma once

#include <filesystem>
#include <string_view>

#include "shell/app.h"

namespace vostrel::lib {

inline constexpr std::string_view kAuthUiCacheVersion = "11";
inline constexpr std::string_view kCacheMarkerFile = "auth_ui_cache_version.txt";

// Whether the marker's content (read as UTF-8, White_Space trimmed) asks for no clear.
bool marker_is_current(std::string_view content);

// Clears the main web view's data unless the marker in `dir` holds the version, then writes
// the marker. Every failure is dropped. Main thread.
void maybe_clear_webview_cache_in(const shell::AppHandle& app, const std::filesystem::path& dir);

// The same in the application's local data directory.
void maybe_clear_webview_cache_for_auth_ui(const shell::AppHandle& app);

}  // namespace vostrel::lib
