/*
 * Routes a page's command call by its name to one row of a fixed table; the row's body reads its
 * named text arguments, does the work through the shell, the updater or the library modules, and
 * settles the answer it was given. Main-thread rows run inside dispatch_command itself. The others
 * are moved into a shared call that a detached runtime task owns until the body returns. Arguments
 * are read before any body runs, and each body gets the answer by move, so the call itself no
 * longer holds it.
 */
#include "lib/commands.h"

#include <algorithm>
#include <array>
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

using context::CallAnswer;

// Decides whether dispatch_command runs the body inline or spawns a runtime task for it.
enum class Runs { kOnMainThread, kOnRuntime };

// What a body is given: its own name (for the argument texts), the page's arguments and the
// application of the calling web view.
struct CommandRequest {
  // These are views and references into the call and the shell, valid only while the call lives;
  // for runtime rows the shared call keeps the arguments alive for the whole body.
  std::string_view command;
  const context::CommandArguments& arguments;
  const shell::AppHandle& app;
};

// Reads the arguments, runs the command and settles `answer` (or, for a restart, leaves it
// unsettled as the process ends).
using CommandBody = void (*)(const CommandRequest& request, context::CallAnswer answer);

struct Command {
  std::string_view name;
  Runs runs;
  CommandBody body;
};

constexpr std::string_view kGranted = "granted";
constexpr std::string_view kFallbackTitle = "Vostrel";

// Turns a Result<void> into the page's answer: null on success, the error text as the rejection.
void answer(CallAnswer& path, const Result<void>& done) {
  if (done.ok()) {
    path.resolve(nullptr);
  } else {
    path.reject(done.error());
  }
}

// For example, the command "updater_check" would give "state not managed for field `store` on
// command `updater_check`".
std::string store_not_managed_text(std::string_view command) {
  return "state not managed for field `store` on command `" + std::string(command) + "`";
}

// The opener's result is dropped, so open_oauth_browser's answer reflects only its URL checks.
void open_in_system(std::string_view url) { (void)shell::open_with_system(url); }

// Both texts trimmed of White_Space; nothing shown when both are empty; the product's name
// stands in for an empty title.
Result<void> show_native_notification(const shell::AppHandle& app, std::string_view title,
                                      std::string_view body) {
  std::string_view shown_title = web::trim_white_space(title);
  std::string_view shown_body = web::trim_white_space(body);
  // A title of "  " and a body of "\n" both trim to empty, so the call succeeds with nothing
  // shown; a blank title with the body "Hi" is shown under "Vostrel".
  if (shown_title.empty() && shown_body.empty()) return {};
  if (shown_title.empty()) shown_title = kFallbackTitle;
  return plugins::show_notification(app, std::string(shown_title), std::string(shown_body));
}

void run_pick_ad_image(const CommandRequest& request, CallAnswer path) {
  pick_ad_image(request.app, std::move(path));
}

void run_open_oauth_browser(const CommandRequest& request, CallAnswer path) {
  auto url = context::read_text_argument(request.arguments, request.command, "url");
  // The first argument that cannot be read rejects the call, and the work is not started.
  if (!url.ok()) return path.reject(url.error());
  answer(path, open_oauth_browser(*url, open_in_system));
}

void run_show_native_notification(const CommandRequest& request, CallAnswer path) {
  auto title = context::read_text_argument(request.arguments, request.command, "title");
  // The title is read before the body, so a call missing both reports the title.
  if (!title.ok()) return path.reject(title.error());
  auto body = context::read_text_argument(request.arguments, request.command, "body");
  if (!body.ok()) return path.reject(body.error());
  answer(path, show_native_notification(request.app, *title, *body));
}

// Nothing is asked of the system: the desktop shows the application's notifications.
void run_notification_permission(const CommandRequest&, CallAnswer path) {
  // Both permission commands share this body.
  path.resolve(std::string(kGranted));
}

void run_open_desktop_permission_settings(const CommandRequest& request, CallAnswer path) {
  auto kind = context::read_text_argument(request.arguments, request.command, "kind");
  if (!kind.ok()) return path.reject(kind.error());
  answer(path, open_desktop_permission_settings(*kind));
}

void run_open_vostrel_home(const CommandRequest& request, CallAnswer path) {
  answer(path, open_vostrel_home(request.app));
}

void run_updater_get_status(const CommandRequest& request, CallAnswer path) {
  auto store = app_updater::updater_store(request.app);
  // Only the status and install bodies look up the store; check and download are given just the
  // application.
  if (!store) return path.reject(store_not_managed_text(request.command));
  path.resolve_json_text(
      app_updater::status_json_text(app_updater::updater_get_status(request.app, *store)));
}

void run_updater_check(const CommandRequest& request, CallAnswer path) {
  auto checked = app_updater::updater_check(request.app);
  if (!checked.ok()) return path.reject(checked.error());
  path.resolve_json_text(app_updater::status_json_text(checked.value()));
}

void run_updater_download(const CommandRequest& request, CallAnswer path) {
  answer(path, app_updater::updater_download(request.app));
}

void run_updater_install_relaunch(const CommandRequest& request, CallAnswer path) {
  auto store = app_updater::updater_store(request.app);
  if (!store) return path.reject(store_not_managed_text(request.command));
  auto installed = app_updater::updater_install_relaunch(request.app, *store);
  if (!installed.ok()) return path.reject(installed.error());
  // The application is restarting: the page's call stays unanswered as the process ends.
}

// One row per command; `open_vostrel_home` is routed here though no permission grants it.
constexpr std::array<Command, 11> kCommands{{
    {"pick_ad_image", Runs::kOnRuntime, &run_pick_ad_image},
    {"open_oauth_browser", Runs::kOnMainThread, &run_open_oauth_browser},
    {"show_native_notification", Runs::kOnRuntime, &run_show_native_notification},
    {"get_native_notification_permission", Runs::kOnMainThread, &run_notification_permission},
    {"request_native_notification_permission", Runs::kOnMainThread,
     &run_notification_permission},
    {"open_desktop_permission_settings", Runs::kOnMainThread,
     &run_open_desktop_permission_settings},
    {"open_vostrel_home", Runs::kOnMainThread, &run_open_vostrel_home},
    {"updater_get_status", Runs::kOnMainThread, &run_updater_get_status},
    {"updater_check", Runs::kOnRuntime, &run_updater_check},
    {"updater_download", Runs::kOnRuntime, &run_updater_download},
    {"updater_install_relaunch", Runs::kOnRuntime, &run_updater_install_relaunch},
}};

// The answer is moved out of the call before the body runs, while the arguments are still read
// from the call, so the call must outlive the body.
void run_row(const Command& row, context::InvokedCommand& call, const shell::AppHandle& app) {
  CallAnswer path = std::move(call.answer);
  row.body(CommandRequest{row.name, call.arguments, app}, std::move(path));
}

}  // namespace

bool dispatch_command(context::InvokedCommand& call, const shell::CallSite& site) {
  // A linear search over the eleven rows by exact name; the first match wins.
  const auto row = std::find_if(kCommands.begin(), kCommands.end(),
                                [&](const Command& c) { return c.name == call.key(); });
  if (row == kCommands.end()) return false;
  // A call whose arguments cannot be read is still claimed as handled, so no other handler gets
  // it, and no body runs.
  if (!context::read_arguments(call)) return true;
  if (row->runs == Runs::kOnMainThread) {
    // The body gets the call's answer by move; the caller's call keeps only its arguments.
    run_row(*row, call, site.app);
    return true;
  }
  // The task takes the whole call with it; nothing keeps a handle on it.
  auto moved = std::make_shared<context::InvokedCommand>(std::move(call));
  // The task holds copies of the application handle and the shared pointer; the row pointer stays
  // valid because it points into the static table. The caller's call is left moved-from.
  site.app.runtime().spawn(
      [app = site.app, moved, row = &*row] { run_row(*row, *moved, app); });
  // Claimed at once; the page's answer comes later from the task.
  return true;
}

}  // namespace vostrel::lib
