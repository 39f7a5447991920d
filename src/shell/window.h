// Building a window with its web view from a configuration entry, with what code adds to it.
#pragma once

#include <string>
#include <vector>

#include "context/window_settings.h"
#include "shell/app.h"
#include "shell/window_options.h"
#include "base/result.h"
#include "web/url.h"

namespace vostrel::shell {

class WebviewWindowBuilder {
 public:
  // Every setting of `settings` goes to the window unchanged. Fails with "window not found"
  // when the entry names a parent window that does not exist.
  static Result<WebviewWindowBuilder> from_config(const AppHandle& app,
                                                  const context::WindowSettings& settings);

  WebviewWindowBuilder& user_agent(std::string user_agent);
  WebviewWindowBuilder& initialization_script(std::string script);  // main frame only
  WebviewWindowBuilder& on_navigation(NavigationHook hook);
  WebviewWindowBuilder& on_new_window(NewWindowHook hook);
  WebviewWindowBuilder& on_foreign_navigation(NavigationHook hook);
  WebviewWindowBuilder& on_foreign_new_window(NewWindowHook hook);

  // Builds the window and registers it, and its web view, under the entry's label.
  Result<void> build();

  // What build() hands to the backend.
  WindowOptions options() const;

 private:
  WebviewWindowBuilder(AppHandle app, WindowOptions options)
      : app_(std::move(app)), options_(std::move(options)) {}

  AppHandle app_;
  WindowOptions options_;
  std::vector<std::string> scripts_;
  WindowHooks hooks_;
};

// The absolute URL of a window's first page: an application path on the local origin, or the
// configured URL itself.
std::string start_url(const context::WindowUrl& url);

}  // namespace vostrel::shell
