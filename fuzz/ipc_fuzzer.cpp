// The shell's decoding of a page call, as the engine hands it over: the caller's origin text, the
// invoke key, the command key and the JSON (or raw-byte) payload, read by the running shell on a
// fake backend with its main window. Every call is settled at most once, every reply is JSON
// text, a call with a wrong key never resolves, and a page of an origin that no grant names runs
// nothing: the backend sees no window operation.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "context/application_context.h"
#include "context/asset_table.h"
#include "context/embedded_data.h"
#include "context/window_settings.h"
#include "fuzz_check.h"
#include "shell/app_core.h"
#include "shell/fake_backend.h"
#include "shell/window.h"
#include "web/url.h"

namespace {

using namespace vostrel;
using fuzz::check;

constexpr std::string_view kServiceDomain = vostrel::settings::kServiceDomain;

struct Running {
  shell::testing::FakeBackend backend;
  std::shared_ptr<shell::AppCore> core;
};

Running& running() {
  static Running* made = [] {
    static const std::array<context::AssetEntry, 1> kEntries{
        context::AssetEntry{"/index.html", context::embedded_start_page()}};
    auto context = context::build_application_context(context::AssetTable(kEntries, {}, {}));
    check(context.ok(), "the application context builds");
    auto* run = new Running;
    run->core = std::make_shared<shell::AppCore>(
        std::move(context).value(), std::vector<shell::Plugin>{}, nullptr, shell::ManagedState{},
        nullptr, std::string("0123456789abcdefABCD"));
    run->core->attach(run->backend);
    check(run->core->initialize_plugins().ok(), "no plug-in fails");
    run->core->on_ready();
    // The main window, from its configuration entry, as the setup hook makes it.
    const shell::AppHandle app = run->core->handle();
    const auto& windows = app.config().app.windows;
    const context::WindowSettings* entry = context::find_window(
        std::span<const context::WindowSettings>(windows), context::kMainWindowLabel);
    check(entry != nullptr, "the configuration has a main window");
    auto builder = shell::WebviewWindowBuilder::from_config(app, *entry);
    check(builder.ok() && builder->build().ok(), "the main window builds");
    check(run->backend.has_window("main"), "the main window is made");
    return run;
  }();
  return *made;
}

// A caller that some grant could admit: the local origin, our own scheme, the service's domain
// or a development origin.
bool maybe_granted(const web::Url& caller) {
  if (caller.scheme() == "vostrel-app") return true;
  if (!caller.has_host()) return false;
  const std::string_view host = caller.host();
  if (host == kServiceDomain || host == vostrel::settings::kLoopbackHost ||
      host == vostrel::settings::kLoopbackIpv4) {
    return true;
  }
  return host.size() > kServiceDomain.size() && host.ends_with(kServiceDomain) &&
         host[host.size() - kServiceDomain.size() - 1] == '.';
}

struct Answers {
  std::mutex mutex;
  int count = 0;
  std::optional<context::PageReply> reply;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)running();
  return 0;
}

// Input: a flag byte (bit 0: raw-byte payload; bit 1: a wrong invoke key; bit 2: a web view
// that is not registered), then the origin, the command key and the payload, split at NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Running& run = running();
  const std::uint8_t flags = data[0];
  std::string_view rest = fuzz::text_of(data + 1, size - 1);
  const std::string origin(fuzz::next_part(rest));
  const std::string command(fuzz::next_part(rest));
  const std::string payload(rest);
  const std::string key = (flags & 2) != 0 ? "0123456789abcdefABCE" : run.core->invoke_key();

  shell::PageCall call;
  call.webview_label = (flags & 4) != 0 ? "other" : "main";
  call.origin = origin;
  call.invoke_key = key;
  call.command = command;
  call.bytes = (flags & 1) != 0;
  call.payload = payload;

  // What this call asks of the windows; the backend keeps what earlier calls and the main
  // window's creation asked.
  const std::size_t actions_before = run.backend.actions.size();
  const std::size_t evaluated_before = run.backend.evaluated.size();
  auto answers = std::make_shared<Answers>();
  run.core->on_page_call(call, [answers](std::optional<context::PageReply> reply) {
    std::lock_guard lock(answers->mutex);
    ++answers->count;
    answers->reply = std::move(reply);
  });
  run.backend.drain();

  {
    std::lock_guard lock(answers->mutex);
    check(answers->count <= 1, "a call is settled at most once", command);
    if (answers->reply) {
      check(nlohmann::json::accept(answers->reply->json), "a reply is JSON text",
            answers->reply->json);
      check(!(answers->reply->resolved && (flags & 6) != 0),
            "a wrong key or an unknown web view never resolves", command);
    }
  }
  const auto caller = web::Url::parse(origin);
  if (!caller.ok() || !maybe_granted(caller.value())) {
    check(run.backend.actions.size() == actions_before &&
              run.backend.evaluated.size() == evaluated_before,
          "a page that no grant names runs nothing", origin);
  }

  // What one call left behind goes, so that calls do not pile up across inputs.
  run.core->on_document_committed("main");
  run.backend.actions.clear();
  run.backend.evaluated.clear();
  run.backend.messages.clear();
  run.backend.file_dialogs.clear();
  run.backend.toggled_maximize.clear();
  run.backend.toggled_devtools.clear();
  run.backend.trays.clear();
  return 0;
}
