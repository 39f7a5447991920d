// The application: a builder that collects plug-ins, the command handler, managed state and
// the setup hook, then builds the application with its context and runs the event loop; and the
// handle through which everything else reaches the running application.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "context/command_call.h"
#include "shell/backend.h"
#include "shell/events.h"
#include "shell/runtime.h"
#include "shell/state.h"
#include "base/result.h"
#include "web/url.h"

namespace vostrel::context {
struct ApplicationContext;
struct AppConfiguration;
class CommandAuthority;
}  // namespace vostrel::context

namespace vostrel::shell {

class AppCore;

// The handle of the running application. Cheap to copy; every copy reaches the same
// application. Window operations called away from the main thread are posted to it.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  const context::ApplicationContext& context() const;
  const context::AppConfiguration& config() const;
  // The gate's authority, for the plug-ins' scope lookups.
  const context::CommandAuthority& authority() const;

  template <typename T>
  std::shared_ptr<T> state() const {
    return managed().get<T>();
  }
  const ManagedState& managed() const;

  // Windows and web views, by label (each window has one web view of the same label).
  bool has_window(std::string_view label) const;
  Result<void> navigate(std::string_view label, std::string_view url) const;
  Result<void> eval(std::string_view label, std::string_view script) const;
  Result<void> show(std::string_view label) const;
  Result<void> focus(std::string_view label) const;
  Result<void> clear_all_browsing_data(std::string_view label) const;
  Result<std::string> url(std::string_view label) const;
  // A tray entry for the application's life. Main thread.
  Result<void> create_tray(TrayOptions options, TrayMenuHandler on_item) const;

  // Application events: to every listener, pages and the application's own.
  Result<void> emit(const std::string& event, const nlohmann::json& payload) const;
  Result<void> emit_to(const std::string& webview_label, const std::string& event,
                       const nlohmann::json& payload) const;
  // The same as emit, with the payload as JSON text: pages receive it as written, its keys in
  // their order; the application's own listeners get its value.
  Result<void> emit_json_text(const std::string& event, const std::string& payload_text) const;
  EventId listen_any(std::string event, EventHandler handler) const;
  void unlisten(EventId id) const;

  void exit(int code) const;  // ends the event loop with `code`
  void restart() const;       // ends the event loop, then starts the program anew
  void run_on_main_thread(std::function<void()> job) const;
  bool on_main_thread() const;
  Runtime& runtime() const;
  // The XDG data directory joined with the application identifier.
  Result<std::filesystem::path> local_data_dir() const;

  AppCore& core() const { return *core_; }

 private:
  std::shared_ptr<AppCore> core_;
};

// Where a page call comes from, for the handlers that need it besides the call.
struct CallSite {
  AppHandle app;
  std::string window_label;
  std::string webview_label;
  std::string origin;  // the calling document's origin, serialised
};

// Takes an admitted call (moving from it) and answers true when it knows the command; answers
// false and leaves the call untouched otherwise.
using CommandHandler = std::function<bool(context::InvokedCommand&, const CallSite&)>;
// Answers allow (true) or cancel (false) for a navigation.
using NavigationHook = std::function<bool(const web::Url&)>;
// Answers allow (true) or deny (false) for a page's request of a new window on the URL. The
// engine asks before the new page exists, so its window features are not known yet.
using NewWindowHook = std::function<bool(const web::Url&)>;

// A window's own answers to what its pages ask; an empty hook allows every navigation and
// denies every new window.
struct WindowHooks {
  NavigationHook navigation;
  NewWindowHook new_window;
  // Asked instead of `navigation` for a navigation started by a document that no grant admits
  // for the window, in a frame inside a page of another origin: it may cancel, and nothing it
  // decides may leave the application. Empty: `navigation` is asked.
  NavigationHook foreign_navigation;
  // The same for a new window asked for by such a document. Empty: `new_window` is asked.
  NewWindowHook foreign_new_window;
};

struct Plugin {
  std::string name;                       // prefix of its commands: "plugin:<name>|"
  std::vector<std::string> page_scripts;  // run in every page, in registration order
  std::function<Result<void>(const AppHandle&)> initialize;  // when the application is built
  CommandHandler on_command;     // its commands, by the name after the "|"
  NavigationHook on_navigation;  // asked after a window's own hook allowed
  // URLs the application was asked to open (at start, or by a later launch), main thread.
  std::function<void(const AppHandle&, const std::vector<std::string>&)> on_open_urls;
  // Places the plug-in's own state in the managed state, when it is registered.
  std::function<void(ManagedState&)> place_state;
};

using SetupHook = std::function<Result<void>(const AppHandle&)>;

class Builder {
 public:
  Builder();
  Builder& plugin(Plugin plugin);
  Builder& invoke_handler(CommandHandler handler);
  template <typename T>
  Builder& manage(std::shared_ptr<T> value) {
    state_.manage(std::move(value));
    return *this;
  }
  Builder& setup(SetupHook hook);

  // Builds the application (plug-ins in registration order, the managed state) with `context`
  // and runs the event loop on this thread. Answers the exit code, or the error that kept the
  // application from being built or run. A failing setup hook aborts the process.
  Result<int> run(context::ApplicationContext context, const BackendFactory& make_backend);

 private:
  std::vector<Plugin> plugins_;
  CommandHandler handler_;
  ManagedState state_;
  SetupHook setup_;
};

}  // namespace vostrel::shell
