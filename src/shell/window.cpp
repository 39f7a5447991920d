#include "shell/window.h"

#include "shell/app_core.h"
#include "shell/ipc.h"

namespace vostrel::shell {

std::string start_url(const context::WindowUrl& url) {
  if (const auto* absolute = std::get_if<web::Url>(&url)) return absolute->href();
  std::string path = std::get<context::AppPath>(url).path.bytes;
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  return std::string(kAssetScheme) + "://" + std::string(kLocalHost) + "/" + path;
}

Result<WebviewWindowBuilder> WebviewWindowBuilder::from_config(
    const AppHandle& app, const context::WindowSettings& settings) {
  if (settings.parent && !app.has_window(*settings.parent)) return err("window not found");
  WindowSpec spec;
  spec.label = settings.label;
  spec.start_url = start_url(settings.url);
  spec.title = settings.title;
  spec.width = settings.width;
  spec.height = settings.height;
  spec.min_width = settings.min_width;
  spec.min_height = settings.min_height;
  spec.max_width = settings.max_width;
  spec.max_height = settings.max_height;
  spec.x = settings.x;
  spec.y = settings.y;
  spec.center = settings.center;
  spec.visible = settings.visible;
  spec.focus = settings.focus;
  spec.focusable = settings.focusable;
  spec.resizable = settings.resizable;
  spec.maximizable = settings.maximizable;
  spec.minimizable = settings.minimizable;
  spec.closable = settings.closable;
  spec.decorations = settings.decorations;
  spec.fullscreen = settings.fullscreen;
  spec.maximized = settings.maximized;
  spec.always_on_top = settings.always_on_top;
  spec.always_on_bottom = settings.always_on_bottom;
  spec.skip_taskbar = settings.skip_taskbar;
  spec.incognito = settings.incognito;
  spec.javascript_disabled = settings.javascript_disabled;
  spec.zoom_hotkeys_enabled = settings.zoom_hotkeys_enabled;
  spec.drag_drop_enabled = settings.drag_drop_enabled;
  spec.allow_link_preview = settings.allow_link_preview;
  spec.user_agent = settings.user_agent;
  return WebviewWindowBuilder(app, std::move(spec));
}

WebviewWindowBuilder& WebviewWindowBuilder::user_agent(std::string user_agent) {
  spec_.user_agent = std::move(user_agent);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::initialization_script(std::string script) {
  scripts_.push_back(std::move(script));
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_navigation(NavigationHook hook) {
  navigation_ = std::move(hook);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_new_window(NewWindowHook hook) {
  new_window_ = std::move(hook);
  return *this;
}

WindowSpec WebviewWindowBuilder::spec() const {
  WindowSpec spec = spec_;
  spec.scripts = app_.core().shell_scripts();
  spec.scripts.insert(spec.scripts.end(), scripts_.begin(), scripts_.end());

  std::weak_ptr<AppCore> core = app_.core().weak_from_this();
  spec.on_navigation = [core, hook = navigation_](std::string_view uri) {
    auto url = web::Url::parse(uri);
    if (!url.ok()) return true;  // not a URL the hooks could judge: the engine decides
    // No document may live on the IPC scheme: it would get the main frame's scripts.
    if (url->scheme() == kIpcScheme) return false;
    if (hook && !hook(url.value())) return false;
    auto app = core.lock();
    return !app || app->plugins_allow_navigation(url.value());
  };
  spec.on_new_window = [hook = new_window_](std::string_view uri, const WindowFeatures& features) {
    auto url = web::Url::parse(uri);
    if (!url.ok() || url->scheme() == kIpcScheme) return false;
    return hook ? hook(url.value(), features) : false;
  };
  return spec;
}

Result<void> WebviewWindowBuilder::build() { return app_.core().create_window(spec()); }

}  // namespace vostrel::shell
