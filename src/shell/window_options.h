// What the backend needs to build one window with its web view: plain values, already resolved
// by the shell (absolute start URL, final user agent, scripts in injection order). What the
// window's pages may load or open the backend asks the host (shell/backend.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vostrel::shell {

// Which documents of a web view get the shell's internal object: those whose origin is one of
// `local_origins` exactly, or matches one of the URL patterns `remote_patterns`.
struct PageAdmission {
  std::vector<std::string> local_origins;
  std::vector<std::string> remote_patterns;
};

struct WindowOptions {
  std::string label;
  std::string start_url;  // absolute URL of the first page
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool visible = true, focus = true, focusable = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true;
  bool fullscreen = false, maximized = false;
  bool always_on_top = false, always_on_bottom = false, skip_taskbar = false;
  bool incognito = false;
  bool javascript_disabled = false;
  bool zoom_hotkeys_enabled = false;
  bool drag_drop_enabled = true;
  bool allow_link_preview = true;
  std::optional<std::string> user_agent;  // replaces the engine's whole default when set
  std::vector<std::string> scripts;       // main frame, document start, in this order
  PageAdmission admission;                // documents that get the internal object
};

}  // namespace vostrel::shell
