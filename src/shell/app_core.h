// The running application behind every AppHandle (internal to the shell).
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "context/application_context.h"
#include "context/command_gate.h"
#include "shell/app.h"
#include "shell/backend.h"
#include "shell/events.h"
#include "shell/runtime.h"
#include "shell/state.h"
#include "web/url.h"

namespace vostrel::shell {

class AppCore final : public BackendHost, public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(context::ApplicationContext context, std::vector<Plugin> plugins, CommandHandler handler,
          ManagedState state, SetupHook setup, std::string invoke_key);
  ~AppCore() override;

  // Attaches the backend and starts the runtime; before the plug-ins are initialised.
  void attach(Backend& backend);
  // Initialises the plug-ins in registration order; the first failure is answered.
  Result<void> initialize_plugins();
  // After the event loop: no more main-thread jobs, the runtime stopped, the backend let go.
  void detach();

  AppHandle handle() { return AppHandle(shared_from_this()); }

  // BackendHost
  void on_ready() override;
  SchemeResponse on_asset_request(std::string_view label, std::string_view uri) override;
  // Defined beside the routing it hands admitted calls to (command_route.cpp).
  void on_page_call(const PageCall& call, context::CallAnswer answer) override;
  bool on_navigation(std::string_view label, std::string_view uri) override;
  bool on_foreign_navigation(std::string_view label, std::string_view uri) override;
  bool on_new_window(std::string_view opener_label, std::string_view uri) override;
  bool on_foreign_new_window(std::string_view opener_label, std::string_view uri) override;
  NewWindowPlacement place_new_window(const NewWindowGeometry& geometry) override;
  void on_document_committed(std::string_view label) override;
  void on_window_destroyed(std::string_view label) override;
  void on_open_urls(std::vector<std::string> urls) override;

  // Queues `job` for the main thread, from any thread; on the main thread too it runs later,
  // never inside the caller. Once the loop has ended the job is dropped with its captures.
  void post_to_main(std::function<void()> job);
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  // Registers a window built by a window builder, with its own answers to what its pages ask.
  Result<void> create_window(WindowOptions options, WindowHooks hooks = {});
  // The scripts every main frame gets before the window's own: the plug-ins', in registration
  // order. The internal object comes before them, from the engine, in admitted documents only.
  std::vector<std::string> shell_scripts() const;
  // Asks the plug-ins' navigation hooks in registration order; false at the first cancel.
  bool plugins_allow_navigation(const web::Url& url) const;
  // Sends an emission to the documents that listen: one message each, one payload for all.
  void deliver_to_pages(const std::vector<PageDelivery>& deliveries, const std::string& event,
                        std::string payload_text);

  const context::ApplicationContext& context() const { return context_; }
  const ManagedState& state() const { return state_; }
  const context::CommandAuthority& authority() const { return context_.authority; }
  EventRegistry& events() { return events_; }
  Runtime& runtime() { return *runtime_; }
  // Turns true when the application ends, before its runtime waits for the running jobs: a job
  // that waits on the network checks it, so that the end never waits for the network.
  std::shared_ptr<const std::atomic<bool>> ending() const { return ending_; }
  Backend* backend() const { return backend_; }
  const std::string& invoke_key() const { return invoke_key_; }

  void request_exit(int code);
  void request_restart();
  bool restart_requested() const { return restart_requested_; }

 private:
  void drain_main_queue();
  // The URL of a calling document's origin, or null when the text is not one. The last one
  // parsed is kept with its text, since a window's pages call from the same origin call after
  // call; the answer stays valid until the next page call (the gate reads it and keeps nothing).
  // Main thread.
  const web::Url* caller_url(std::string_view origin);

  context::ApplicationContext context_;
  std::vector<Plugin> plugins_;
  CommandHandler handler_;
  ManagedState state_;
  SetupHook setup_;
  std::string invoke_key_;
  context::CallerRules caller_rules_;

  Backend* backend_ = nullptr;
  std::unique_ptr<Runtime> runtime_;
  std::shared_ptr<std::atomic<bool>> ending_ = std::make_shared<std::atomic<bool>>(false);
  EventRegistry events_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::map<std::string, std::string, std::less<>> windows_;  // label -> origin of its first page
  std::map<std::string, WindowHooks, std::less<>> hooks_;    // label -> the window's own hooks
  struct ParsedCaller {
    std::string origin;
    web::Url url;
  };
  std::optional<ParsedCaller> last_caller_;
  bool ready_ = false;
  bool restart_requested_ = false;

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> main_queue_;
  bool queue_closed_ = false;
  bool drain_posted_ = false;
};

}  // namespace vostrel::shell
