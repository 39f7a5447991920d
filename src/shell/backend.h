// The one seam between the window shell and the platform: everything the shell asks of the
// native toolkit and web engine goes through Backend, and everything the platform reports back
// goes through BackendHost. The GTK implementation lives in shell/gtk; tests use a fake.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/window_options.h"
#include "web/result.h"

namespace vostrel::shell {

// One request that a page made on the IPC scheme, as the engine delivered it.
struct IpcRequest {
  std::string webview_label;  // label of the registered web view that made it; empty if none
  std::string method;         // "POST", "GET", ...
  std::string uri;            // the request URI as the engine gives it
  std::map<std::string, std::string> headers;  // names in ASCII lower case
  std::string body;
};

// The answer to a request on one of the shell's schemes.
struct IpcResponse {
  int status = 403;
  std::string content_type;
  std::map<std::string, std::string> headers;
  std::string body;
};

// Finishes one IPC request. Callable once, from any thread; the backend moves the answer to
// the main thread itself.
using IpcResponder = std::function<void(IpcResponse)>;

// The default window icon, as straight RGBA pixels, row by row.
struct IconPixels {
  int width = 0;
  int height = 0;
  std::string rgba;  // width * height * 4 bytes
};

// What the backend is built with.
struct BackendSettings {
  std::string application_id;          // also the name of the single-instance bus name
  std::filesystem::path website_data;  // browsing data kept here between runs; empty: none
  std::optional<IconPixels> default_icon;
};

class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // The event loop is ready; called once, on the main thread.
  virtual void on_ready() = 0;
  // A request on the asset scheme (the local origin), made by the web view `label` (empty when
  // it is not a registered one).
  virtual IpcResponse on_asset_request(std::string_view label, std::string_view uri) = 0;
  // A request on the IPC scheme. The responder must be called exactly once.
  virtual void on_ipc_request(IpcRequest request, IpcResponder respond) = 0;
  // The main frame of a registered web view committed a new document.
  virtual void on_document_committed(std::string_view label) = 0;
  // A registered window was closed and destroyed.
  virtual void on_window_destroyed(std::string_view label) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Runs the event loop until quit; calls host.on_ready() once when it is ready. Answers the
  // exit code given to quit, or the error that kept the loop from running.
  virtual Result<int> run(BackendHost& host) = 0;
  // Ends the event loop with `code`. Main thread.
  virtual void quit(int code) = 0;
  // Posts `job` to the main thread. Any thread; jobs posted after the loop ended are dropped.
  virtual void post_to_main(std::function<void()> job) = 0;

  // Window and web view operations, main thread only. Unknown labels give "window not found".
  virtual Result<void> create_window(WindowOptions options) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual Result<void> navigate(std::string_view label, std::string_view url) = 0;
  virtual Result<void> evaluate_script(std::string_view label, std::string_view script) = 0;
  virtual Result<void> show(std::string_view label) = 0;
  virtual Result<void> focus(std::string_view label) = 0;
  // Clears every kind of website data of the web view, without waiting for the result.
  virtual Result<void> clear_all_browsing_data(std::string_view label) = 0;
  // The current URL of the web view, empty when it has none.
  virtual Result<std::string> url(std::string_view label) const = 0;
};

using BackendFactory = std::function<std::unique_ptr<Backend>(const BackendSettings&)>;

}  // namespace vostrel::shell
