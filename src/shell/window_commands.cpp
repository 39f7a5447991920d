#include "shell/window_commands.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>

#include "context/command_arguments.h"
#include "shell/app_core.h"
#include "shell/dirs.h"
#include "shell/texts.h"
#include "web/json_read.h"

namespace vostrel::shell {
namespace {

using nlohmann::json;

constexpr std::string_view kExpectNumber = "a number";

// --- Arguments -------------------------------------------------------------------------------

// The member `key` of JSON object arguments; nullptr when it is absent (or the arguments are no
// object).
const json* member(const json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  auto found = arguments.find(key);
  return found == arguments.end() ? nullptr : &*found;
}

Error wrong_kind(std::string_view command, std::string_view key, const json& found,
                 std::string_view expected) {
  return err(context::invalid_args_text(key, command, web::invalid_type_text(found, expected)));
}

Error missing(std::string_view command, std::string_view key) {
  return err(context::invalid_args_text(key, command, context::missing_key_reason(command, key)));
}

// The JSON arguments, or the byte-payload failure for the first argument the command reads.
Result<const json*> json_arguments(const context::CommandArguments& arguments,
                                   std::string_view command, std::string_view first_key) {
  if (std::holds_alternative<context::RawBytes>(arguments)) {
    return context::bytes_payload_argument_error(command, first_key);
  }
  return &std::get<json>(arguments);
}

Result<double> read_number(const json& arguments, std::string_view command, std::string_view key) {
  const json* found = member(arguments, key);
  if (found == nullptr) return missing(command, key);
  if (!found->is_number()) return wrong_kind(command, key, *found, kExpectNumber);
  return found->get<double>();
}

Result<std::vector<std::string>> read_text_list(const json& arguments, std::string_view command,
                                                std::string_view key) {
  const json* found = member(arguments, key);
  if (found == nullptr) return missing(command, key);
  if (!found->is_array()) return wrong_kind(command, key, *found, web::kExpectSequence);
  std::vector<std::string> texts;
  for (const json& item : *found) {
    if (!item.is_string()) return wrong_kind(command, key, item, web::kExpectString);
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

// The window or web view that a call is about: its `label`, else the caller's own.
Result<std::string> target_label(const context::InvokedCommand& call, const std::string& own) {
  auto label = context::read_optional_text_argument(call.arguments, call.name(), "label");
  if (!label.ok()) return err(label.error());
  return label.value().value_or(own);
}

// --- Answers ---------------------------------------------------------------------------------

json position_record(Point point) { return json{{"x", point.x}, {"y", point.y}}; }
json size_record(Size size) { return json{{"width", size.width}, {"height", size.height}}; }
json optional_monitor(const std::optional<MonitorInfo>& monitor) {
  return monitor ? monitor_record(*monitor) : json(nullptr);
}

bool contains(const MonitorInfo& monitor, double x, double y) {
  return x >= monitor.position.x && x < monitor.position.x + monitor.size.width &&
         y >= monitor.position.y && y < monitor.position.y + monitor.size.height;
}

// The window queries that read nothing but the window's state.
using StateQuery = json (*)(const WindowState&);
struct WindowQuery {
  std::string_view name;
  StateQuery answer;
};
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
  auto label = target_label(call, site.window_label);
  if (!label.ok()) return err(label.error());
  Backend* backend = site.app.core().backend();
  if (backend == nullptr) return err(std::string(kNotRunning));
  if (!backend->has_window(*label)) return err(std::string(kWindowNotFound));

  if (StateQuery query = state_query(name)) {
    auto state = backend->window_state(*label);
    if (!state.ok()) return err(state.error());
    return query(*state);
  }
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
    auto y = read_number(**arguments, name, "y");
    if (!y.ok()) return err(y.error());
    for (const auto& monitor : backend->monitors()) {
      if (contains(monitor, *x, *y)) return monitor_record(monitor);
    }
    return json(nullptr);
  }
  // internal_toggle_maximize: what the title bar's double click does, for windows that allow it.
  auto state = backend->window_state(*label);
  if (!state.ok()) return err(state.error());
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
  auto label = target_label(call, site.webview_label);
  if (!label.ok()) return err(label.error());
  Backend* backend = site.app.core().backend();
  if (backend == nullptr) return err(std::string(kNotRunning));
  if (!backend->has_window(*label)) return err(std::string(kWebviewNotFound));

  if (name == "get_all_webviews") {
    json list = json::array();
    for (const auto& window : windows) {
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
    return size_record(state->inner_size);
  }
  Result<void> done = name == "internal_toggle_devtools" ? backend->toggle_devtools(*label)
                                                         : backend->clear_all_browsing_data(*label);
  if (!done.ok()) return err(done.error());
  return json(nullptr);
}

// --- Paths -----------------------------------------------------------------------------------

std::vector<std::string_view> names_of(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return {};
}

// An XDG base directory: the variable when it holds an absolute path, else `fallback` in the home
// folder.
Result<std::filesystem::path> xdg_home(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value);
  }
  std::filesystem::path home = home_dir();
  if (home.empty()) return err("unknown path");
  return home / fallback;
}

// A user folder (XDG_DOWNLOAD_DIR and the like) as user-dirs.dirs names it, else its usual
// name in the home folder.
Result<std::filesystem::path> user_dir(std::string_view key, const char* fallback) {
  std::filesystem::path home = home_dir();
  if (home.empty()) return err("unknown path");
  auto config = xdg_home("XDG_CONFIG_HOME", ".config");
  if (config.ok()) {
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      std::string_view text(line);
      if (!text.starts_with(key) || text.substr(key.size(), 2) != "=\"") continue;
      text.remove_prefix(key.size() + 2);
      const std::size_t close = text.rfind('"');
      if (close == std::string_view::npos) continue;
      text = text.substr(0, close);
      if (text == "$HOME") return home;
      if (text.starts_with("$HOME/")) return home / std::string(text.substr(6));
      if (text.starts_with("/")) return std::filesystem::path(std::string(text));
    }
  }
  return home / fallback;
}

struct DirectoryName {
  std::string_view name;
  BaseDirectory directory;
};
constexpr std::array<DirectoryName, 23> kDirectoryNames{{
    {"Audio", BaseDirectory::kAudio},
    {"Cache", BaseDirectory::kCache},
    {"Config", BaseDirectory::kConfig},
    {"Data", BaseDirectory::kData},
    {"LocalData", BaseDirectory::kLocalData},
    {"Document", BaseDirectory::kDocument},
    {"Download", BaseDirectory::kDownload},
    {"Picture", BaseDirectory::kPicture},
    {"Public", BaseDirectory::kPublic},
    {"Video", BaseDirectory::kVideo},
    {"Resource", BaseDirectory::kResource},
    {"Temp", BaseDirectory::kTemp},
    {"AppConfig", BaseDirectory::kAppConfig},
    {"AppData", BaseDirectory::kAppData},
    {"AppLocalData", BaseDirectory::kAppLocalData},
    {"AppCache", BaseDirectory::kAppCache},
    {"AppLog", BaseDirectory::kAppLog},
    {"Desktop", BaseDirectory::kDesktop},
    {"Executable", BaseDirectory::kExecutable},
    {"Font", BaseDirectory::kFont},
    {"Home", BaseDirectory::kHome},
    {"Runtime", BaseDirectory::kRuntime},
    {"Template", BaseDirectory::kTemplate},
}};

Result<BaseDirectory> read_directory(const json& arguments, std::string_view command) {
  constexpr std::string_view kKey = "directory";
  const json* found = member(arguments, kKey);
  if (found == nullptr) return missing(command, kKey);
  if (found->is_number_integer()) {
    const auto number = found->get<std::int64_t>();
    if (number >= 1 && number <= static_cast<std::int64_t>(kDirectoryNames.size())) {
      return static_cast<BaseDirectory>(number);
    }
  } else if (found->is_string()) {
    if (auto named = base_directory_named(found->get_ref<const std::string&>())) return *named;
  } else {
    return wrong_kind(command, kKey, *found, "a directory name or number");
  }
  return err(
      context::invalid_args_text(kKey, command, "unknown directory " + web::json_kind(*found)));
}

Result<std::string> read_path(const json& arguments, std::string_view command) {
  auto path = context::read_text_argument(arguments, command, "path");
  if (!path.ok()) return err(path.error());
  return std::move(path).value();
}

Result<json> path_answer(const context::InvokedCommand& call, const CallSite& site) {
  const std::string_view name = call.name();
  const bool lists = name == "join" || name == "resolve";
  const std::string_view first_key = lists                         ? "paths"
                                     : name == "resolve_directory" ? "directory"
                                                                   : "path";
  auto arguments = json_arguments(call.arguments, name, first_key);
  if (!arguments.ok()) return err(arguments.error());
  const json& args = **arguments;

  if (lists) {
    auto parts = read_text_list(args, name, "paths");
    if (!parts.ok()) return err(parts.error());
    if (name == "join") return json(join_paths(*parts));
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return err("the current folder is unknown: " + error.message());
    return json(resolve_paths(here.string(), *parts));
  }
  if (name == "resolve_directory") {
    auto directory = read_directory(args, name);
    if (!directory.ok()) return err(directory.error());
    auto path = context::read_optional_text_argument(call.arguments, name, "path");
    if (!path.ok()) return err(path.error());
    auto base = resolve_base_directory(*directory, site.app.context().configuration.identifier);
    if (!base.ok()) return err(base.error());
    if (!path->has_value()) return json(base->string());
    return json(join_paths({base->string(), **path}));
  }
  auto path = read_path(args, name);
  if (!path.ok()) return err(path.error());
  if (name == "normalize") return json(normalize_path(*path));
  if (name == "dirname") return json(path_dirname(*path));
  if (name == "extname") return json(path_extname(*path));
  if (name == "is_absolute") return json(path->starts_with('/'));
  // basename
  auto ext = context::read_optional_text_argument(call.arguments, name, "ext");
  if (!ext.ok()) return err(ext.error());
  return json(path_basename(*path, ext->value_or(std::string())));
}

bool is_path_command(std::string_view name) {
  return name == "basename" || name == "dirname" || name == "extname" || name == "is_absolute" ||
         name == "join" || name == "normalize" || name == "resolve" || name == "resolve_directory";
}

bool settle(context::InvokedCommand& call, Result<json> value) {
  context::AnswerPath answer = std::move(call.answer);
  if (value.ok()) {
    answer->resolve(std::move(value).value());
  } else {
    answer->reject(value.error());
  }
  return true;
}

}  // namespace

nlohmann::json monitor_record(const MonitorInfo& monitor) {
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
  if (state_query(name) == nullptr && !is_other_window_command(name)) return false;
  return settle(call, window_answer(call, site, windows));
}

bool handle_webview_command(context::InvokedCommand& call, const CallSite& site,
                            const std::vector<std::string>& windows) {
  if (!is_webview_command(call.name())) return false;
  return settle(call, webview_answer(call, site, windows));
}

bool handle_path_command(context::InvokedCommand& call, const CallSite& site) {
  if (!is_path_command(call.name())) return false;
  return settle(call, path_answer(call, site));
}

std::string normalize_path(std::string_view path) {
  const bool absolute = path.starts_with('/');
  const bool trailing = path.size() > 1 && path.ends_with('/');
  std::vector<std::string_view> kept;
  for (std::string_view name : names_of(path)) {
    if (name == ".") continue;
    if (name == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (absolute) continue;  // nothing above the root
    }
    kept.push_back(name);
  }
  std::string normal = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) normal += '/';
    normal += kept[i];
  }
  if (normal.empty()) return ".";
  if (trailing && !kept.empty()) normal += '/';
  return normal;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (part.starts_with('/') || joined.empty()) {
      joined = part;
    } else {
      joined += '/';
      joined += part;
    }
  }
  return joined.empty() ? std::string(".") : normalize_path(joined);
}

std::string resolve_paths(const std::string& base, const std::vector<std::string>& parts) {
  std::vector<std::string> all{base};
  all.insert(all.end(), parts.begin(), parts.end());
  return std::string(without_trailing_separators(join_paths(all)));
}

std::string path_basename(std::string_view path, std::string_view ext) {
  path = without_trailing_separators(path);
  if (path == "/") return {};
  std::string_view name = path.substr(path.rfind('/') + 1);
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string path_dirname(std::string_view path) {
  path = without_trailing_separators(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view parent = without_trailing_separators(path.substr(0, slash));
  if (parent.empty() || parent == "/") return "/";
  return std::string(parent);
}

std::string path_extname(std::string_view path) {
  const std::string name = path_basename(path);
  if (name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot);
}

std::optional<BaseDirectory> base_directory_named(std::string_view name) {
  for (const auto& entry : kDirectoryNames) {
    if (entry.name == name) return entry.directory;
  }
  return std::nullopt;
}

Result<std::filesystem::path> resolve_base_directory(BaseDirectory directory,
                                                     std::string_view identifier) {
  const std::filesystem::path app(identifier);
  auto under = [](Result<std::filesystem::path> base,
                  const std::filesystem::path& tail) -> Result<std::filesystem::path> {
    if (!base.ok()) return base;
    return base.value() / tail;
  };
  switch (directory) {
    case BaseDirectory::kAudio:
      return user_dir("XDG_MUSIC_DIR", "Music");
    case BaseDirectory::kCache:
      return xdg_home("XDG_CACHE_HOME", ".cache");
    case BaseDirectory::kConfig:
      return xdg_home("XDG_CONFIG_HOME", ".config");
    case BaseDirectory::kData:
    case BaseDirectory::kLocalData:
      return data_dir();
    case BaseDirectory::kDocument:
      return user_dir("XDG_DOCUMENTS_DIR", "Documents");
    case BaseDirectory::kDownload:
      return user_dir("XDG_DOWNLOAD_DIR", "Downloads");
    case BaseDirectory::kPicture:
      return user_dir("XDG_PICTURES_DIR", "Pictures");
    case BaseDirectory::kPublic:
      return user_dir("XDG_PUBLICSHARE_DIR", "Public");
    case BaseDirectory::kVideo:
      return user_dir("XDG_VIDEOS_DIR", "Videos");
    case BaseDirectory::kResource: {
      std::error_code error;
      std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
      if (error) return err("unknown path");
      return program.parent_path();
    }
    case BaseDirectory::kTemp: {
      const char* tmp = std::getenv("TMPDIR");
      return std::filesystem::path(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
    }
    case BaseDirectory::kAppConfig:
      return under(xdg_home("XDG_CONFIG_HOME", ".config"), app);
    case BaseDirectory::kAppData:
    case BaseDirectory::kAppLocalData:
      return local_data_dir(identifier);
    case BaseDirectory::kAppCache:
      return under(xdg_home("XDG_CACHE_HOME", ".cache"), app);
    case BaseDirectory::kAppLog:
      return under(local_data_dir(identifier), "logs");
    case BaseDirectory::kDesktop:
      return user_dir("XDG_DESKTOP_DIR", "Desktop");
    case BaseDirectory::kExecutable: {
      std::filesystem::path home = home_dir();
      if (home.empty()) return err("unknown path");
      return home / ".local" / "bin";
    }
    case BaseDirectory::kFont:
      return under(data_dir(), "fonts");
    case BaseDirectory::kHome: {
      std::filesystem::path home = home_dir();
      if (home.empty()) return err("unknown path");
      return home;
    }
    case BaseDirectory::kRuntime: {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      if (runtime == nullptr || runtime[0] != '/') return err("unknown path");
      return std::filesystem::path(runtime);
    }
    case BaseDirectory::kTemplate:
      return user_dir("XDG_TEMPLATES_DIR", "Templates");
  }
  return err("unknown path");
}

}  // namespace vostrel::shell
