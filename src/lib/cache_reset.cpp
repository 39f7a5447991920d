/*
 * Reads a marker file in the given directory and, when its trimmed text is not the cache version,
 * clears the main web view's browsing data and rewrites the marker. Every failure ends the run
 * quietly or is ignored.
 */
#include "lib/cache_reset.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "context/window_settings.h"
#include "web/utf8.h"
#include "web/whitespace.h"

namespace vostrel::lib {
namespace {

// The whole file, or the empty text when it is missing, unreadable or not UTF-8.
std::string read_marker(const std::filesystem::path& path) {
  std::error_code error;
  // A missing marker, a folder or a failed check gives the empty text, which never equals the
  // version, so a clear follows.
  if (!std::filesystem::is_regular_file(path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A read error or text that is not UTF-8 counts as no marker.
  if (in.bad() || !web::is_valid_utf8(content)) return {};
  return content;
}

}  // namespace

bool marker_is_current(std::string_view content) {
  return web::trim_white_space(content) == kAuthUiCacheVersion;
}

void maybe_clear_webview_cache_in(const shell::AppHandle& app, const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  // When the directory cannot be made or is not a folder, nothing is cleared and no marker is
  // written.
  if (error || !std::filesystem::is_directory(dir, error)) return;
  const std::filesystem::path marker = dir / kCacheMarkerFile;
  if (marker_is_current(read_marker(marker))) return;
  if (app.has_window(context::kMainWindowLabel)) {
    (void)app.clear_all_browsing_data(context::kMainWindowLabel);
  }
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << kAuthUiCacheVersion;  // a failed write is dropped: the next start clears again
}

void maybe_clear_webview_cache_for_auth_ui(const shell::AppHandle& app) {
  auto dir = app.local_data_dir();
  if (dir.ok()) maybe_clear_webview_cache_in(app, dir.value());
}

}  // namespace vostrel::lib
