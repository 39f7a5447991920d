/*
 * Turns a window configuration entry into WindowOptions and builds the window from them.
 * from_config checks that any named parent exists, copies the settings and computes the start URL.
 * The chained setters then replace the user agent, add initialization scripts or set navigation
 * hooks. build() passes the merged options and the hooks to the application core, and options()
 * places the core's shell scripts ahead of the scripts added here.
 */
#include "shell/window.h"

#include "context/local_origin.h"
#include "shell/app_core.h"
#include "shell/ipc.h"
#include "shell/texts.h"

namespace vostrel::shell {

std::string start_url(const context::WindowUrl& url) {
  // An absolute URL is used exactly as configured.
  if (const auto* absolute = std::get_if<web::Url>(&url)) return absolute->href();
  std::string path = std::get<context::AppPath>(url).path.bytes;
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  return std::string(context::kLocalOrigin) + "/" + path;
}

Result<WebviewWindowBuilder> WebviewWindowBuilder::from_config(
    const AppHandle& app, const context::WindowSettings& settings) {
  // The parent is checked only when the entry names one.
  if (settings.parent && !app.has_window(*settings.parent)) return err(kWindowNotFound);
  WindowOptions options;
  options.label = settings.label;
  // The start URL is computed once, here; later setters cannot change it.
  options.start_url = start_url(settings.url);
  options.title = settings.title;
  options.width = settings.width;
  options.height = settings.height;
  options.min_width = settings.min_width;
  options.min_height = settings.min_height;
  options.max_width = settings.max_width;
  options.max_height = settings.max_height;
  options.x = settings.x;
  options.y = settings.y;
  options.center = settings.center;
  options.visible = settings.visible;
  options.focus = settings.focus;
  options.focusable = settings.focusable;
  options.resizable = settings.resizable;
  options.maximizable = settings.maximizable;
  options.minimizable = settings.minimizable;
  options.closable = settings.closable;
  options.decorations = settings.decorations;
  options.fullscreen = settings.fullscreen;
  options.maximized = settings.maximized;
  options.always_on_top = settings.always_on_top;
  options.always_on_bottom = settings.always_on_bottom;
  options.skip_taskbar = settings.skip_taskbar;
  options.incognito = settings.incognito;
  options.javascript_disabled = settings.javascript_disabled;
  options.zoom_hotkeys_enabled = settings.zoom_hotkeys_enabled;
  options.drag_drop_enabled = settings.drag_drop_enabled;
  options.allow_link_preview = settings.allow_link_preview;
  options.user_agent = settings.user_agent;
  // The constructor is private, so from_config is the only way to make a builder.
  return WebviewWindowBuilder(app, std::move(options));
}

WebviewWindowBuilder& WebviewWindowBuilder::user_agent(std::string user_agent) {
  // This replaces the user agent copied from the settings; the last call wins.
  options_.user_agent = std::move(user_agent);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::initialization_script(std::string script) {
  // Scripts accumulate in call order, and repeated calls add to the list rather than replace it.
  scripts_.push_back(std::move(script));
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_navigation(NavigationHook hook) {
  // Each hook setter replaces any earlier hook of the same kind.
  hooks_.navigation = std::move(hook);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_new_window(NewWindowHook hook) {
  hooks_.new_window = std::move(hook);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_foreign_navigation(NavigationHook hook) {
  hooks_.foreign_navigation = std::move(hook);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_foreign_new_window(NewWindowHook hook) {
  hooks_.foreign_new_window = std::move(hook);
  return *this;
}

WindowOptions WebviewWindowBuilder::options() const {
  WindowOptions options = options_;
  // The core's shell scripts are read each time options() is called, not when the builder was
  // made.
  options.scripts = app_.core().shell_scripts();
  options.scripts.insert(options.scripts.end(), scripts_.begin(), scripts_.end());
  return options;
}

// The options are merged at build time, so setters called before build() all take effect.
Result<void> WebviewWindowBuilder::build() { return app_.core().create_window(options(), hooks_); }

}  // namespace vostrel::shell
