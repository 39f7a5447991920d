#include "lib/commands.h"

#include <algorithm>
#include <memory>

#include "app_updater/check.h"
#include "app_updater/download.h"
#include "app_updater/emit.h"
#include "app_updater/install.h"
#include "context/command_arguments.h"
#include "lib/ad_image.h"
#include "lib/deep_links.h"
#include "lib/oauth_browser.h"
#include "lib/permission_settings.h"
#include "plugins/notification.h"
#include "shell/opener.h"
#include "web/whitespace.h"

namespace vostrel::lib {
namespace {

constexpr std::string_view kGranted = "granted";
constexpr std::string_view kStoreNotManaged =
    "state not managed for field `store` on command `updater_get_status`";

void answer(context::AnswerPath& path, const Result<void>& done) {
  if (done.ok()) {
    path->resolve(nullptr);
  } else {
    path->reject(done.error());
  }
}

void open_in_system(std::string_view url) { (void)shell::open_with_system(url); }

constexpr std::string_view kFallbackTitle = "Vostrel";

// Both texts trimmed of White_Space; nothing shown when both are empty; the product's name
// stands in for an empty title.
Result<void> show_native_notification(const shell::AppHandle& app, std::string_view title,
                                      std::string_view body) {
  std::string_view shown_title = web::trim_white_space(title);
  std::string_view shown_body = web::trim_white_space(body);
  if (shown_title.empty() && shown_body.empty()) return {};
  if (shown_title.empty()) shown_title = kFallbackTitle;
  return plugins::show_notification(app, std::string(shown_title), std::string(shown_body));
}

// Runs the body of `name` and answers the call; arguments are read in their declared order.
void run_body(std::string_view name, context::InvokedCommand& call, const shell::AppHandle& app) {
  context::AnswerPath path = std::move(call.answer);
  const std::string command(name);
  if (name == "open_oauth_browser") {
    auto url = context::read_text_argument(call.arguments, command, "url");
    if (!url.ok()) return path->reject(url.error());
    return answer(path, open_oauth_browser(*url, open_in_system));
  }
  if (name == "open_desktop_permission_settings") {
    auto kind = context::read_text_argument(call.arguments, command, "kind");
    if (!kind.ok()) return path->reject(kind.error());
    return answer(path, open_desktop_permission_settings(*kind));
  }
  if (name == "get_native_notification_permission" ||
      name == "request_native_notification_permission") {
    // Nothing is asked of the system: the desktop shows the application's notifications.
    return path->resolve(std::string(kGranted));
  }
  if (name == "open_vostrel_home") return answer(path, open_vostrel_home(app));
  if (name == "pick_ad_image") return pick_ad_image(app, std::move(path));
  if (name == "show_native_notification") {
    auto title = context::read_text_argument(call.arguments, command, "title");
    if (!title.ok()) return path->reject(title.error());
    auto body = context::read_text_argument(call.arguments, command, "body");
    if (!body.ok()) return path->reject(body.error());
    return answer(path, show_native_notification(app, *title, *body));
  }
  if (name == "updater_get_status") {
    // Injected: the application, then the store from the managed state.
    auto store = app_updater::updater_store(app);
    if (!store) return path->reject(std::string(kStoreNotManaged));
    return path->resolve_json_text(
        app_updater::status_json_text(app_updater::updater_get_status(app, *store)));
  }
  if (name == "updater_check") {
    auto checked = app_updater::updater_check(app);
    if (!checked.ok()) return path->reject(checked.error());
    return path->resolve_json_text(app_updater::status_json_text(checked.value()));
  }
  if (name == "updater_download") return answer(path, app_updater::updater_download(app));
  if (name == "updater_install_relaunch") {
    // Injected: the application, then the store from the managed state.
    auto store = app_updater::updater_store(app);
    if (!store) {
      return path->reject(
          std::string("state not managed for field `store` on command `updater_install_relaunch`"));
    }
    auto installed = app_updater::updater_install_relaunch(app, *store);
    if (!installed.ok()) return path->reject(installed.error());
    // The application is restarting: the page's call stays unanswered as the process ends.
    return;
  }
  path->reject(not_built_text(name));
}

}  // namespace

std::string not_built_text(std::string_view command) {
  return "command " + std::string(command) + " is not available in this build";
}

bool dispatch_command(context::InvokedCommand& call, const shell::CallSite& site) {
  const auto entry = std::find_if(kCommands.begin(), kCommands.end(),
                                  [&](const CommandEntry& e) { return e.name == call.key(); });
  if (entry == kCommands.end()) return false;
  if (entry->runs == Runs::kOnMainThread) {
    run_body(entry->name, call, site.app);
    return true;
  }
  // The task takes the whole call with it; nothing keeps a handle on it.
  auto started = std::make_shared<context::InvokedCommand>(std::move(call));
  site.app.runtime().spawn(
      [app = site.app, started, name = entry->name] { run_body(name, *started, app); });
  return true;
}

}  // namespace vostrel::lib
