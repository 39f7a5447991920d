#include "lib/main_window.h"

#include <span>

#include "context/app_configuration.h"
#include "context/window_settings.h"
#include "lib/bridge_script.h"
#include "lib/oauth_browser.h"
#include "shell/opener.h"
#include "shell/texts.h"
#include "shell/window.h"

namespace vostrel::lib {
namespace {

void open_in_system(std::string_view url) { (void)shell::open_with_system(url); }

// Hands a sign-in page to the default browser. The rule ignores the scheme when it decides; only
// web pages go to the browser, so an smb:, ssh: or made-up scheme opens nothing (the desktop
// would give it to whatever program claims it).
void hand_to_browser(const web::Url& url, const BrowserOpener& open) {
  if (url.scheme() != "http" && url.scheme() != "https") return;
  open(url.href());  // the parsed, normalised form; a failure to start is dropped
}

}  // namespace

bool handle_main_navigation(const web::Url& url, const BrowserOpener& open) {
  if (!should_open_in_system_browser(url)) return true;
  hand_to_browser(url, open);
  return false;
}

bool handle_main_new_window(const web::Url& url, const BrowserOpener& open) {
  return handle_main_navigation(url, open);
}

Result<void> create_main_window(const shell::AppHandle& app) {
  const auto& windows = app.config().app.windows;
  const context::WindowSettings* entry = context::find_window(
      std::span<const context::WindowSettings>(windows), context::kMainWindowLabel);
  if (entry == nullptr) return err(shell::kWindowNotFound);

  auto builder = shell::WebviewWindowBuilder::from_config(app, *entry);
  if (!builder.ok()) return err(builder.error());
  builder->user_agent(std::string(kMainUserAgent));
  builder->initialization_script(std::string(kBridgeScript));
  builder->on_navigation(
      [](const web::Url& url) { return handle_main_navigation(url, open_in_system); });
  builder->on_new_window(
      [](const web::Url& url) { return handle_main_new_window(url, open_in_system); });
  // A sign-in navigation or new window that a foreign or sandboxed document starts is cancelled
  // and opens nothing: only the service's own documents may send the user to the browser.
  builder->on_foreign_navigation(
      [](const web::Url& url) { return handle_main_navigation(url, [](std::string_view) {}); });
  builder->on_foreign_new_window(
      [](const web::Url& url) { return handle_main_new_window(url, [](std::string_view) {}); });
  return builder->build();
}

}  // namespace vostrel::lib
