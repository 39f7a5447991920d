/*
 * Implements the running application core, the handle that reaches it and the builder that starts
 * it. Builder::run makes an invoke key, fills the backend settings, builds an AppCore from the
 * collected plug-ins, state and hooks, attaches the backend, initialises the plug-ins and runs the
 * event loop; afterwards it detaches the core and may start the program again. While the loop
 * runs, the backend calls the core's BackendHost methods, which consult the per-label window
 * origins and hooks and then the plug-ins. Work from other threads reaches the main thread through
 * a mutex-guarded queue that one posted backend task drains at a time.
 */
#include "shell/app.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "build_settings.h"
#include "context/icon_image.h"
#include "context/local_origin.h"
#include "context/resolve_asset.h"
#include "shell/app_commands.h"
#include "shell/app_core.h"
#include "shell/caught.h"
#include "shell/dirs.h"
#include "shell/event_commands.h"
#include "shell/invoke_key.h"
#include "shell/ipc.h"
#include "shell/ipc_script.h"
#include "shell/new_window.h"
#include "shell/path_commands.h"
#include "shell/restart.h"
#include "shell/texts.h"
#include "shell/window.h"
#include "shell/window_commands.h"
#include "web/json_bounded.h"
#include "web/json_read.h"

namespace vostrel::shell {
namespace {

// Both prefixes go ahead of the setup hook's error text in the message on_ready prints before
// aborting.
constexpr std::string_view kSetupFailure = "Failed to setup app: ";
constexpr std::string_view kSetupHookError = "error encountered during setup hook: ";

// A built-in command family: the plug-in of that name whose commands `on_command` answers.
Plugin built_in_family(std::string_view name, CommandHandler on_command) {
  Plugin plugin;
  plugin.name = std::string(name);
  plugin.on_command = std::move(on_command);
  return plugin;
}

}  // namespace

// --- AppCore -------------------------------------------------------------------------------

AppCore::AppCore(context::ApplicationContext context, std::vector<Plugin> plugins,
                 CommandHandler handler, ManagedState state, SetupHook setup,
                 std::string invoke_key)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      handler_(std::move(handler)),
      state_(std::move(state)),
      setup_(std::move(setup)),
      invoke_key_(std::move(invoke_key)),
      caller_rules_{context::local_origin(), std::nullopt, {std::string(context::kLocalScheme)}} {
  // Only a frontend dist held as a URL becomes the callers' base URL; any other variant leaves
  // base_url unset, as the initialiser made it.
  const auto& dist = context_.configuration.build.frontend_dist;
  if (dist && std::holds_alternative<web::Url>(*dist)) {
    caller_rules_.base_url = std::get<web::Url>(*dist);
  }
  // Captures this; the family is stored in this core's own plugins_.
  auto app_commands = [this](context::InvokedCommand& call, const CallSite&) {
    return handle_app_command(call, context_);
  };
  // The window and web-view families answer for the windows registered here, by label.
  auto window_labels = [this] {
    // The labels are read at each call, so windows created after construction are included.
    std::vector<std::string> labels;
    for (const auto& [label, origin] : windows_) labels.push_back(label);
    return labels;
  };
  // Each family lambda holds its own copy of window_labels, and every copy still reads this core's
  // windows_.
  auto window_commands = [window_labels](context::InvokedCommand& call, const CallSite& site) {
    return handle_window_command(call, site, window_labels());
  };
  auto webview_commands = [window_labels](context::InvokedCommand& call, const CallSite& site) {
    return handle_webview_command(call, site, window_labels());
  };

  // The built-in families, in the order the router looks them up.
  std::vector<Plugin> own;
  own.push_back(event_family(events_));
  own.push_back(built_in_family(kShellAppPluginName, app_commands));
  own.push_back(built_in_family(kWindowPluginName, window_commands));
  own.push_back(built_in_family(kWebviewPluginName, webview_commands));
  own.push_back(built_in_family(kPathPluginName, handle_path_command));
  // Families with no command of their own yet: their admitted calls are answered "Command {} not
  // found" rather than "plugin {} not found".
  for (std::string_view name : {"menu", "tray", "image", "resources"}) {
    own.push_back(built_in_family(name, nullptr));
  }
  // The shell's own plug-ins come before the registered ones.
  plugins_.insert(plugins_.begin(), std::make_move_iterator(own.begin()),
                  std::make_move_iterator(own.end()));
}

AppCore::~AppCore() = default;

// The attaching thread becomes the main thread for on_main_thread. The runtime must exist before
// initialize_plugins, since a plug-in's initialize may ask for it through the handle.
void AppCore::attach(Backend& backend) {
  backend_ = &backend;
  main_thread_ = std::this_thread::get_id();
  runtime_ = std::make_unique<Runtime>();
}

// handle() calls shared_from_this, so the core must already be owned by a shared_ptr, as run's
// make_shared ensures. Plug-ins without initialize are skipped, and after the first failure no
// later plug-in is initialised.
Result<void> AppCore::initialize_plugins() {
  AppHandle app = handle();
  for (const auto& plugin : plugins_) {
    if (!plugin.initialize) continue;
    auto done = plugin.initialize(app);
    if (!done.ok()) return done;
  }
  return {};
}

void AppCore::detach() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_mutex_);
    // Closing the queue makes every later post_to_main drop its job.
    queue_closed_ = true;
    dropped.swap(main_queue_);
  }
  dropped.clear();  // outside the lock: a dropped job may hold what another thread waits on
  // Set before the runtime stops, so jobs that stop waits for can see that the application is
  // ending.
  ending_->store(true);
  // The runtime ends while `runtime()` still answers it: a job that is finishing may ask for it.
  if (runtime_) runtime_->stop();
  runtime_.reset();
  // With no backend, post_to_main drops jobs and request_exit does nothing.
  backend_ = nullptr;
}

// Only the first job since the last drain posts a backend task. For example, three posts before
// that task runs queue three jobs but post one task, which runs all three in order. The weak
// pointer makes a task that runs after the core is gone do nothing.
void AppCore::post_to_main(std::function<void()> job) {
  std::unique_lock lock(queue_mutex_);
  if (queue_closed_ || backend_ == nullptr) {
    lock.unlock();
    return;  // the job is dropped with its captures, outside the lock
  }
  main_queue_.push_back(std::move(job));
  if (drain_posted_) return;
  drain_posted_ = true;
  std::weak_ptr<AppCore> self = weak_from_this();
  backend_->post_to_main([self] {
    if (auto core = self.lock()) core->drain_main_queue();
  });
}

// drain_posted_ is cleared under the lock before any job runs, so a job that posts starts a new
// drain instead of joining this one. Jobs run outside the lock, so they may post. A throwing job
// is reported, and the jobs after it still run.
void AppCore::drain_main_queue() {
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(queue_mutex_);
    drain_posted_ = false;
    jobs.swap(main_queue_);
  }
  for (auto& job : jobs) {
    try {
      job();
    } catch (...) {
      report_caught("a main-thread job threw");
    }
  }
}

void AppCore::on_ready() {
  // Repeated ready notifications do nothing after the first.
  if (ready_) return;
  ready_ = true;
  AppHandle app = handle();
  // First the windows that the configuration marks for creation, then the setup hook.
  Result<void> done;
  for (const auto& entry : context_.configuration.app.windows) {
    // Configured windows are built in configuration order; the first failure stops the loop and
    // aborts the process.
    if (!entry.create) continue;
    auto builder = WebviewWindowBuilder::from_config(app, entry);
    // A builder that could not be made turns its error into this step's result.
    done = builder.ok() ? builder->build() : Result<void>(err(builder.error()));
    if (!done.ok()) break;
  }
  if (!done.ok()) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    std::fflush(stderr);
    std::abort();
  }
  // A missing setup hook counts as success.
  done = setup_ ? setup_(app) : Result<void>{};
  if (!done.ok()) {
    // The prefixes are string_views and may not be null-terminated, so they are printed with
    // explicit lengths.
    std::fprintf(stderr, "%.*s%.*s%s\n", static_cast<int>(kSetupFailure.size()),
                 kSetupFailure.data(), static_cast<int>(kSetupHookError.size()),
                 kSetupHookError.data(), done.error().c_str());
    std::fflush(stderr);
    std::abort();
  }
  // If neither the configuration nor the setup hook made a window, nothing holds the loop open, so
  // it quits with 0.
  if (windows_.empty() && backend_ != nullptr) backend_->quit(0);
}

SchemeResponse AppCore::on_asset_request(std::string_view label, std::string_view uri) {
  auto window = windows_.find(label);
  // An unknown label falls back to the local origin.
  std::string window_origin =
      window != windows_.end() ? window->second : std::string(context::kLocalOrigin);
  context::AssetResponse asset =
      context::resolve_asset(*context_.assets, uri, context::kLocalOrigin, window_origin);
  SchemeResponse response;
  response.status = asset.status;
  response.content_type = asset.content_type;
  // Through operator[], a header name that appears again overwrites the earlier value.
  for (auto& [name, value] : asset.headers) response.headers[name] = value;
  response.body.assign(asset.body.begin(), asset.body.end());
  return response;
}

// A one-entry cache. The same origin text returns the same pointer without parsing again. A new
// origin replaces the entry, which invalidates the pointer returned before. A parse failure
// returns null and leaves the cache as it was.
const web::Url* AppCore::caller_url(std::string_view origin) {
  if (last_caller_ && last_caller_->origin == origin) return &last_caller_->url;
  auto parsed = web::Url::parse(origin);
  if (!parsed.ok()) return nullptr;
  last_caller_ = ParsedCaller{std::string(origin), std::move(parsed).value()};
  return &last_caller_->url;
}

bool AppCore::on_navigation(std::string_view label, std::string_view uri) {
  auto url = web::Url::parse(uri);
  // The window's own hook is asked first; plug-ins are asked only if it allows or is absent.
  if (!url.ok()) return true;  // not a URL the hooks could judge: the engine decides
  auto hooks = hooks_.find(label);
  if (hooks != hooks_.end() && hooks->second.navigation && !hooks->second.navigation(url.value())) {
    return false;
  }
  return plugins_allow_navigation(url.value());
}

bool AppCore::on_foreign_navigation(std::string_view label, std::string_view uri) {
  auto url = web::Url::parse(uri);
  if (!url.ok()) return true;
  auto hooks = hooks_.find(label);
  if (hooks != hooks_.end()) {
    // The foreign hook is preferred and navigation is the fallback; if both are empty, the
    // plug-ins alone decide.
    const NavigationHook& hook =
        hooks->second.foreign_navigation ? hooks->second.foreign_navigation : hooks->second.navigation;
    if (hook && !hook(url.value())) return false;
  }
  return plugins_allow_navigation(url.value());
}

// Default deny: an unparsable URL, an unknown label or a missing hook refuses the window. The
// plug-ins are not asked here.
bool AppCore::on_new_window(std::string_view opener_label, std::string_view uri) {
  auto url = web::Url::parse(uri);
  if (!url.ok()) return false;
  auto hooks = hooks_.find(opener_label);
  return hooks != hooks_.end() && hooks->second.new_window && hooks->second.new_window(url.value());
}

bool AppCore::on_foreign_new_window(std::string_view opener_label, std::string_view uri) {
  auto url = web::Url::parse(uri);
  if (!url.ok()) return false;
  auto hooks = hooks_.find(opener_label);
  if (hooks == hooks_.end()) return false;
  const NewWindowHook& hook =
      hooks->second.foreign_new_window ? hooks->second.foreign_new_window : hooks->second.new_window;
  return hook && hook(url.value());
}

NewWindowPlacement AppCore::place_new_window(const NewWindowGeometry& geometry) {
  return shell::place_new_window(geometry);
}

void AppCore::on_document_committed(std::string_view label) { events_.forget_webview(label); }

// Drops everything keyed by the label: event state, origin and hooks.
void AppCore::on_window_destroyed(std::string_view label) {
  events_.forget_webview(label);
  auto it = windows_.find(label);
  if (it != windows_.end()) windows_.erase(it);
  if (auto hooks = hooks_.find(label); hooks != hooks_.end()) hooks_.erase(hooks);
  // The last window gone ends the application, as nothing holds it open otherwise.
  if (windows_.empty() && backend_ != nullptr) backend_->quit(0);
}

void AppCore::on_open_urls(std::vector<std::string> urls) {
  AppHandle app = handle();
  // Every plug-in with on_open_urls sees the same list, in plug-in order.
  for (const auto& plugin : plugins_) {
    if (plugin.on_open_urls) plugin.on_open_urls(app, urls);
  }
}

Result<void> AppCore::create_window(WindowOptions options, WindowHooks hooks) {
  // Errors come back in this order: not running, duplicate label, unusable default icon, then the
  // backend's own failure.
  if (backend_ == nullptr) return err(kNotRunning);
  // The label is copied because options is moved into the backend below.
  std::string label = options.label;
  if (windows_.count(label) != 0) return err(kDuplicateLabel);
  // No window brings an icon of its own, so each gets the default one: one whose bytes do not
  // match its size is refused by the windowing layer, and the window is not made.
  if (const auto& icon = context_.default_window_icon) {
    if (auto usable = context::check_icon_image(*icon); !usable.ok()) return usable;
  }
  web::Origin origin = context::local_origin();
  // An unparsable start URL keeps the local origin.
  if (auto first = web::Url::parse(options.start_url); first.ok()) {
    origin = web::Origin::of(*first, context::kLocalScheme);
  }
  {
    // The authority lock is held only while the admission is read from the table.
    std::lock_guard guard(context_.authority.lock());
    options.admission = page_admission(context_.authority.table(), label);
  }
  // In place before the backend loads the first page, which it asks about.
  hooks_.insert_or_assign(label, std::move(hooks));
  auto built = backend_->create_window(std::move(options));
  if (!built.ok()) {
    // A failed build leaves no hooks behind, so the label can be tried again.
    hooks_.erase(label);
    return built;
  }
  // The window is recorded only after the backend succeeds. An asset request made while
  // backend_->create_window runs therefore finds no entry and is answered as the local origin.
  windows_.emplace(std::move(label), origin.serialization());
  return {};
}

std::vector<std::string> AppCore::shell_scripts() const {
  // Built-in families come first because the constructor inserted them ahead of the registered
  // plug-ins; each plug-in's scripts keep their order.
  std::vector<std::string> scripts;
  for (const auto& plugin : plugins_) {
    for (const auto& script : plugin.page_scripts) scripts.push_back(script);
  }
  return scripts;
}

bool AppCore::plugins_allow_navigation(const web::Url& url) const {
  for (const auto& plugin : plugins_) {
    if (plugin.on_navigation && !plugin.on_navigation(url)) return false;
  }
  return true;
}

void AppCore::request_exit(int code) {
  // After detach this is a no-op.
  if (backend_ != nullptr) backend_->quit(code);
}

void AppCore::request_restart() {
  // Builder::run reads this flag after the loop ends.
  restart_requested_ = true;
  request_exit(0);
}

// --- AppHandle -----------------------------------------------------------------------------

const context::ApplicationContext& AppHandle::context() const { return core_->context(); }
const context::AppConfiguration& AppHandle::config() const {
  return core_->context().configuration;
}
const ManagedState& AppHandle::managed() const { return core_->state(); }
const context::CommandAuthority& AppHandle::authority() const { return core_->authority(); }

bool AppHandle::has_window(std::string_view label) const {
  // Off the main thread this answers false rather than posting a query.
  return core_->on_main_thread() && core_->backend() != nullptr &&
         core_->backend()->has_window(label);
}

namespace {
// Runs a window operation now on the main thread, or posts it there from any other thread.
template <typename Op>
Result<void> on_main(AppCore& core, std::string_view label, Op op) {
  // On the main thread, op runs now and its result is returned. From any other thread, op is
  // posted, success is returned at once and op's later result is discarded.
  if (core.on_main_thread()) {
    if (core.backend() == nullptr) return err(kNotRunning);
    return op(*core.backend(), label);
  }
  // The label is copied because the caller's view may dangle before the job runs. The shared_ptr
  // keeps the core alive until the job runs or is dropped.
  core.post_to_main([core = core.shared_from_this(), label = std::string(label), op] {
    if (core->backend() != nullptr) (void)op(*core->backend(), label);
  });
  return {};
}
}  // namespace

Result<void> AppHandle::navigate(std::string_view label, std::string_view url) const {
  // The URL is copied into the job for the same reason the label is.
  return on_main(*core_, label, [url = std::string(url)](Backend& b, std::string_view l) {
    return b.navigate(l, url);
  });
}
Result<void> AppHandle::eval(std::string_view label, std::string_view script) const {
  return on_main(*core_, label, [script = std::string(script)](Backend& b, std::string_view l) {
    return b.evaluate_script(l, script);
  });
}
Result<void> AppHandle::show(std::string_view label) const {
  return on_main(*core_, label, [](Backend& b, std::string_view l) { return b.show(l); });
}
Result<void> AppHandle::focus(std::string_view label) const {
  return on_main(*core_, label, [](Backend& b, std::string_view l) { return b.focus(l); });
}
Result<void> AppHandle::clear_all_browsing_data(std::string_view label) const {
  return on_main(*core_, label,
                 [](Backend& b, std::string_view l) { return b.clear_all_browsing_data(l); });
}
Result<std::string> AppHandle::url(std::string_view label) const {
  // This needs an answer now, so it refuses rather than posting.
  if (!core_->on_main_thread()) return err("the web view's URL is read on the main thread");
  if (core_->backend() == nullptr) return err(kNotRunning);
  return core_->backend()->url(label);
}

Result<void> AppHandle::create_tray(TrayOptions options, TrayMenuHandler on_item) const {
  if (!core_->on_main_thread()) return err("the tray is created on the main thread");
  if (core_->backend() == nullptr) return err(kNotRunning);
  return core_->backend()->create_tray(std::move(options), std::move(on_item));
}


void AppHandle::exit(int code) const {
  // Posting captures core_ by value, so the core outlives the queued call.
  if (core_->on_main_thread()) return core_->request_exit(code);
  core_->post_to_main([core = core_, code] { core->request_exit(code); });
}

void AppHandle::restart() const {
  if (core_->on_main_thread()) return core_->request_restart();
  core_->post_to_main([core = core_] { core->request_restart(); });
}

void AppHandle::run_on_main_thread(std::function<void()> job) const {
  // Even on the main thread the job is queued and runs later, never inside the caller.
  core_->post_to_main(std::move(job));
}
bool AppHandle::on_main_thread() const { return core_->on_main_thread(); }
Runtime& AppHandle::runtime() const { return core_->runtime(); }

Result<std::filesystem::path> AppHandle::local_data_dir() const {
  return shell::local_data_dir(core_->context().configuration.identifier);
}

// --- Builder -------------------------------------------------------------------------------

Builder::Builder() = default;

Builder& Builder::plugin(Plugin plugin) {
  // State is placed at registration, into the builder's state, which moves into the core at run.
  if (plugin.place_state) plugin.place_state(state_);
  plugins_.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
  // A later call replaces the earlier handler.
  handler_ = std::move(handler);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Result<int> Builder::run(context::ApplicationContext context, const BackendFactory& make_backend) {
  // A failed key ends run before anything is built.
  auto key = make_invoke_key();
  if (!key.ok()) return err(key.error());
  // Read now: a restart after an update starts the program at this path, which by then holds
  // the new program, with the arguments this one was given.
  const Result<std::filesystem::path> program = own_program();

  BackendSettings settings;
  settings.application_id = context.configuration.identifier;
  settings.package_name = context.package.name;
  settings.package_version = web::to_string(context.package.version);
  // If the data directory cannot be found, website_data keeps its default.
  if (auto dir = shell::local_data_dir(context.configuration.identifier); dir.ok()) {
    settings.website_data = dir.value() / "webkitgtk";
  }
  // An icon the windowing layer would refuse reaches no toolkit call: the windows that would
  // show it are refused instead (AppCore::create_window).
  if (const auto& icon = context.default_window_icon;
      icon && context::check_icon_image(*icon).ok()) {
    IconPixels pixels{static_cast<int>(icon->width), static_cast<int>(icon->height), {}, {},
                      icon->png};
    if (const auto* owned = std::get_if<std::vector<std::uint8_t>>(&icon->rgba)) {
      // An icon handed over at run time: one copy, shared by everything that shows it.
      auto kept = std::make_shared<const std::vector<std::uint8_t>>(*owned);
      pixels.rgba = *kept;
      pixels.owner = std::move(kept);
    } else {
      pixels.rgba = icon->pixels();  // the program's own constant data
    }
    settings.default_icon = std::move(pixels);
  }
  settings.arguments = own_arguments();
  settings.internal_object_script = std::string(kIpcScript);
  settings.invoke_key = key.value();
  settings.max_payload = web::kIpcJsonLimits.max_bytes;
  settings.payload_too_large = web::json_too_large_text(web::kIpcJsonLimits);
  // make_shared is required, because the core's handle() and on_main use shared_from_this.
  auto core =
      std::make_shared<AppCore>(std::move(context), std::move(plugins_), std::move(handler_),
                                std::move(state_), std::move(setup_), std::move(key).value());
  std::unique_ptr<Backend> backend = make_backend(settings);
  // On this error the core was never attached, so there is no runtime to stop.
  if (!backend) return err("the window shell's backend could not be created");
  core->attach(*backend);
  Result<void> initialized = core->initialize_plugins();
  if (!initialized.ok()) {
    // Detaching stops the runtime that attach started before the error is returned.
    core->detach();
    return err(initialized.error());
  }
  // This blocks on this thread until the event loop ends.
  Result<int> status = backend->run(*core);
  // What still runs (the runtime's jobs, which the detach waits for) keeps no window on screen.
  backend->hide_windows();
  core->detach();
  // The flag is read after detach, so a restart requested by a job that was still finishing is
  // seen.
  bool restart = core->restart_requested();
  // The backend is destroyed before a new instance of the program starts.
  backend.reset();
  // A restart happens only when one was requested and the loop ended without error.
  if (!restart || !status.ok()) return status;
  // started begins as program's error, so a path that could not be read is reported as the restart
  // failure.
  Result<void> started = err(program.ok() ? std::string() : program.error());
  if (program.ok()) started = start_program(program.value(), settings.arguments);
  if (!started.ok()) {
    // The event loop has ended and nobody is left to tell: the reason goes to standard error.
    std::fprintf(stderr, "vostrel-desktop: restart failed: %s\n", started.error().c_str());
  }
  // The loop's status is returned even when the restart failed.
  return status;
}

}  // namespace vostrel::shell
