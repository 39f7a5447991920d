/*
 * Answers the window and web view commands. handle_window_command and handle_webview_command first
 * claim a call by its name and return false for any other name. They then read the arguments,
 * compute a JSON answer or an error, and pass the outcome to settle. The target is the call's
 * `label` argument, or else the caller's own window or web view label. Each answer needs a running
 * backend and an existing window under that label. Queries that read only the window's state come
 * from a table of name and function pairs; the remaining commands are matched by name one at a
 * time. Monitors, positions and sizes are turned into JSON records.
 */
#include "shell/window_commands.h"

#include <array>
#include <utility>

#include "context/command_arguments.h"
#include "shell/app_core.h"
#include "shell/family_arguments.h"
#include "shell/texts.h"

namespace vostrel::shell {
namespace {

using family_args::json_arguments;
using family_args::member;
using family_args::missing;
using family_args::settle;
using family_args::wrong_kind;
using nlohmann::json;

// The expected kind named in a wrong_kind error when a coordinate is not a number.
constexpr std::string_view kExpectNumber = "a number";

// --- Arguments -------------------------------------------------------------------------------

Result<double> read_number(const json& arguments, std::string_view command, std::string_view key) {
  const json* found = member(arguments, key);
  if (found == nullptr) return missing(command, key);
  // Any JSON number, integer or floating, is accepted and read as a double.
  if (!found->is_number()) return wrong_kind(command, key, *found, kExpectNumber);
  return found->get<double>();
}

// The window or web view that a call is about: its `label`, else the caller's own.
Result<std::string> target_label(const context::InvokedCommand& call, const std::string& own) {
  // An absent label falls back to `own`; a label of the wrong kind gives an error instead.
  auto label = context::read_optional_text_argument(call.arguments, call.name(), "label");
  if (!label.ok()) return err(label.error());
  return label.value().value_or(own);
}

// --- Answers ---------------------------------------------------------------------------------

json position_record(Point point) { return json{{"x", point.x}, {"y", point.y}}; }
json size_record(Size size) { return json{{"width", size.width}, {"height", size.height}}; }
json optional_monitor(const std::optional<MonitorInfo>& monitor) {
  // With no monitor the answer is JSON null, not an error.
  return monitor ? monitor_record(*monitor) : json(nullptr);
}

bool contains(const MonitorInfo& monitor, double x, double y) {
  // The ranges are half open: for a monitor at x 0 that is 1920 wide, x 1919.5 falls inside but
  // 1920 does not, so a point on the edge between two monitors placed side by side belongs to only
  // one of them.
  return x >= monitor.position.x && x < monitor.position.x + monitor.size.width &&
         y >= monitor.position.y && y < monitor.position.y + monitor.size.height;
}

// The window queries that read nothing but the window's state.
using StateQuery = json (*)(const WindowState&);
// One row of the state query table: a command name and the function that builds its answer from a
// WindowState.
struct WindowQuery {
  std::string_view name;
  StateQuery answer;
};
// state_query returns the first row that matches, so each name appears only once; the array size
// must equal the number of rows. The theme query answers "light" whenever dark_theme is false.
constexpr std::array<WindowQuery, 20> kStateQueries{{
    {"scale_factor", [](const WindowState& s) { return json(s.scale_factor); }},
    {"inner_position", [](const WindowState& s) { return position_record(s.inner_position); }},
    {"outer_position", [](const WindowState& s) { return position_record(s.outer_position); }},
    {"inner_size", [](const WindowState& s) { return size_record(s.inner_size); }},
    {"outer_size", [](const WindowState& s) { return size_record(s.outer_size); }},
    {"is_fullscreen", [](const WindowState& s) { return json(s.fullscreen); }},
    {"is_minimized", [](const WindowState& s) { return json(s.minimized); }},
    {"is_maximized", [](const WindowState& s) { return json(s.maximized); }},
    {"is_focused", [](const WindowState& s) { return json(s.focused); }},
    {"is_decorated", [](const WindowState& s) { return json(s.decorated); }},
    {"is_resizable", [](const WindowState& s) { return json(s.resizable); }},
    {"is_maximizable", [](const WindowState& s) { return json(s.maximizable); }},
    {"is_minimizable", [](const WindowState& s) { return json(s.minimizable); }},
    {"is_closable", [](const WindowState& s) { return json(s.closable); }},
    {"is_visible", [](const WindowState& s) { return json(s.visible); }},
    {"is_enabled", [](const WindowState& s) { return json(s.enabled); }},
    {"is_always_on_top", [](const WindowState& s) { return json(s.always_on_top); }},
    {"title", [](const WindowState& s) { return json(s.title); }},
    {"theme", [](const WindowState& s) { return json(s.dark_theme ? "dark" : "light"); }},
    {"current_monitor", [](const WindowState& s) { return optional_monitor(s.monitor); }},
}};

// The other window commands: about the screen, the application, or nothing at all here.
constexpr std::array<std::string_view, 8> kOtherWindowCommands{
    "get_all_windows", "primary_monitor", "available_monitors", "monitor_from_point",
    "cursor_position", "activity_name",   "scene_identifier",   "internal_toggle_maximize",
};

// A null result marks a name that is not a state query, and handle_window_command relies on that.
StateQuery state_query(std::string_view name) {
  for (const auto& query : kStateQueries) {
    if (query.name == name) return query.answer;
  }
  return nullptr;
}

bool is_other_window_command(std::string_view name) {
  for (std::string_view known : kOtherWindowCommands) {
    if (known == name) return true;
  }
  return false;
}

Result<json> window_answer(const context::InvokedCommand& call, const CallSite& site,
                           const std::vector<std::string>& windows) {
  const std::string_view name = call.name();
  // Names of other systems' notions, read before anything else: no argument changes them.
  if (name == "activity_name") {
    return err("activity_name has no meaning on Linux: it names an Android activity");
  }
  if (name == "scene_identifier") {
    return err("scene_identifier has no meaning on Linux: it names an iOS scene");
  }
  // The label is read and checked even for commands that ignore it, such as get_all_windows or
  // cursor_position, so those fail with a missing target as well.
  auto label = target_label(call, site.window_label);
  if (!label.ok()) return err(label.error());
  Backend* backend = site.app.core().backend();
  // The order of checks fixes which error comes first: not running comes before window not found.
  if (backend == nullptr) return err(std::string(kNotRunning));
  if (!backend->has_window(*label)) return err(std::string(kWindowNotFound));

  // The window state is fetched only for table queries, and a failure to read it becomes the
  // answer's error.
  if (StateQuery query = state_query(name)) {
    auto state = backend->window_state(*label);
    if (!state.ok()) return err(state.error());
    return query(*state);
  }
  // The list comes from the caller's `windows`, not from the backend.
  if (name == "get_all_windows") return json(windows);
  if (name == "primary_monitor") return optional_monitor(backend->primary_monitor());
  if (name == "available_monitors") {
    json list = json::array();
    for (const auto& monitor : backend->monitors()) list.push_back(monitor_record(monitor));
    return list;
  }
  if (name == "cursor_position") return position_record(backend->cursor_position());
  if (name == "monitor_from_point") {
    auto arguments = json_arguments(call.arguments, name, "x");
    if (!arguments.ok()) return err(arguments.error());
    auto x = read_number(**arguments, name, "x");
    if (!x.ok()) return err(x.error());
    // x is read before y, so a call missing both reports x.
    auto y = read_number(**arguments, name, "y");
    if (!y.ok()) return err(y.error());
    // The first monitor, in the backend's order, that contains the point wins; a point outside
    // every monitor answers null.
    for (const auto& monitor : backend->monitors()) {
      if (contains(monitor, *x, *y)) return monitor_record(monitor);
    }
    return json(nullptr);
  }
  // internal_toggle_maximize: what the title bar's double click does, for windows that allow it.
  auto state = backend->window_state(*label);
  if (!state.ok()) return err(state.error());
  // A window that is not both resizable and maximizable answers null and is left unchanged.
  if (state->resizable && state->maximizable) {
    auto toggled = backend->toggle_maximize(*label);
    if (!toggled.ok()) return err(toggled.error());
  }
  return json(nullptr);
}

// --- Web views -------------------------------------------------------------------------------

bool is_webview_command(std::string_view name) {
  return name == "get_all_webviews" || name == "webview_position" || name == "webview_size" ||
         name == "internal_toggle_devtools" || name == "clear_all_browsing_data";
}

Result<json> webview_answer(const context::InvokedCommand& call, const CallSite& site,
                            const std::vector<std::string>& windows) {
  const std::string_view name = call.name();
  // The default is the caller's web view label, yet existence is checked with has_window, the same
  // test used for window labels.
  auto label = target_label(call, site.webview_label);
  if (!label.ok()) return err(label.error());
  Backend* backend = site.app.core().backend();
  if (backend == nullptr) return err(std::string(kNotRunning));
  if (!backend->has_window(*label)) return err(std::string(kWebviewNotFound));

  if (name == "get_all_webviews") {
    json list = json::array();
    for (const auto& window : windows) {
      // Each window is listed as one web view whose label equals its window label.
      list.push_back(json{{"label", window}, {"windowLabel", window}});
    }
    return list;
  }
  if (name == "webview_position") {
    // A window's web view fills its content area, so it stands at the area's origin.
    return position_record(Point{});
  }
  if (name == "webview_size") {
    auto state = backend->window_state(*label);
    if (!state.ok()) return err(state.error());
    // The web view's size is the window's inner size.
    return size_record(state->inner_size);
  }
  // Only two of the five admitted names can reach this line, so every name other than
  // internal_toggle_devtools clears the browsing data.
  Result<void> done = name == "internal_toggle_devtools" ? backend->toggle_devtools(*label)
                                                         : backend->clear_all_browsing_data(*label);
  if (!done.ok()) return err(done.error());
  return json(nullptr);
}

}  // namespace

nlohmann::json monitor_record(const MonitorInfo& monitor) {
  // The keys workArea and scaleFactor are camel case, unlike the snake case fields they come from.
  return json{{"name", monitor.name},
              {"position", position_record(monitor.position)},
              {"size", size_record(monitor.size)},
              {"workArea",
               {{"position", position_record(monitor.work_area_position)},
                {"size", size_record(monitor.work_area_size)}}},
              {"scaleFactor", monitor.scale_factor}};
}

bool handle_window_command(context::InvokedCommand& call, const CallSite& site,
                           const std::vector<std::string>& windows) {
  const std::string_view name = call.name();
  // A name in neither set returns false and leaves the call untouched.
  if (state_query(name) == nullptr && !is_other_window_command(name)) return false;
  // If the arguments cannot be read, the command is still claimed and no answer is computed here.
  if (!context::read_arguments(call)) return true;
  return settle(call, window_answer(call, site, windows));
}

bool handle_webview_command(context::InvokedCommand& call, const CallSite& site,
                            const std::vector<std::string>& windows) {
  // The web view names form a set separate from the window names, so each name is claimed by only
  // one of the two handlers.
  if (!is_webview_command(call.name())) return false;
  if (!context::read_arguments(call)) return true;
  return settle(call, webview_answer(call, site, windows));
}

}  // namespace vostrel::shell
