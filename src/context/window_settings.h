// A window entry of the configuration: the window, its first page and its web view's switches.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/config_values.h"
#include "base/result.h"
#include "web/url.h"

namespace vostrel::context {

// A path inside the application, resolved on the local origin ("index.html").
struct AppPath {
  Path path;

  AppPath(const char* text) : path(text) {}  // NOLINT: implicit, for literals
  explicit AppPath(Path p) : path(std::move(p)) {}
  friend bool operator==(const AppPath&, const AppPath&) = default;
};

// The first page of a web view: an application path or an absolute URL.
using WindowUrl = std::variant<AppPath, web::Url>;

struct ThemeNames {
  static constexpr std::array<std::string_view, 2> kNames{"light", "dark"};
};
using Theme = Choice<ThemeNames>;

struct TitleBarStyleNames {
  static constexpr std::array<std::string_view, 3> kNames{"Visible", "Transparent", "Overlay"};
};
using TitleBarStyle = Choice<TitleBarStyleNames>;

struct ScrollBarStyleNames {
  static constexpr std::array<std::string_view, 2> kNames{"default", "fluentOverlay"};
};
using ScrollBarStyle = Choice<ScrollBarStyleNames>;

struct BackgroundThrottlingNames {
  static constexpr std::array<std::string_view, 3> kNames{"disabled", "suspend", "throttle"};
};
using BackgroundThrottling = Choice<BackgroundThrottlingNames>;

// A margin kept free around the window when it is held inside the screen.
struct OverflowMargin {
  double width = 0;
  double height = 0;
};
using PreventOverflow = std::variant<bool, OverflowMargin>;

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
};

// Fields in declaration order, which is the order of the configuration's keys. The defaults
// are the window shell's defaults for an entry; the built-in entry departs from eight of them.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  WindowUrl url = AppPath("index.html");
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Window";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = "Visible";
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<web::Url> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<Path> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = "default";
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;
};

// The JSON form of the entry: its present fields, keys in ascending byte order. Fails with
// "path contains invalid UTF-8 characters" when `dataDirectory` is not UTF-8.
Result<nlohmann::json> window_json(const WindowSettings& window);

namespace detail {
class JsonEncoder;
}
nlohmann::json encode(detail::JsonEncoder& out, const WindowSettings& window);

// The label of the application's one window.
inline constexpr std::string_view kMainWindowLabel = "main";

// The first entry whose label equals `label` byte for byte; nullptr when none does.
const WindowSettings* find_window(std::span<const WindowSettings> windows, std::string_view label);

}  // namespace vostrel::context
