// An application with updates configured, on the fake backend, for the download and install
// tests: the update plug-in (with its page commands and the test's certificate authority), the
// update store in the managed state, and a recorder of the status events it emits.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app_updater/emit.h"
#include "app_updater/store.h"
#include "lib/main_window.h"
#include "plugins/updater.h"
#include "app_updater/archive_download.h"
#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"

namespace vostrel::app_updater::testing {

// The status events, as an application listener hears them.
class StatusEvents {
 public:
  void listen(const shell::AppHandle& app) {
    app.listen_any(kStatusEvent, [this](const shell::Event& event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event.payload);
      arrived_.notify_all();
    });
  }
  std::vector<nlohmann::json> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::size_t count() const { return all().size(); }
  // Waits (at most a minute: the sanitizer trees run many of these at once) until an event after
  // the first `after` has a phase of `phases`.
  bool wait_phase(std::size_t after, const std::vector<std::string>& phases) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (std::size_t i = after; i < events_.size(); ++i) {
        for (const auto& phase : phases) {
          if (events_[i]["phase"] == phase) return true;
        }
      }
      return false;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<nlohmann::json> events_;
};

// A held archive's bytes, to compare with a fixture's; empty when they cannot be read.
inline std::vector<std::uint8_t> held_bytes(app_updater::ArchiveBytes& archive) {
  auto view = archive.view();
  return view.ok() ? std::vector<std::uint8_t>(view->begin(), view->end())
                   : std::vector<std::uint8_t>{};
}

// Runs `body` on a thread of its own while the application runs (its main thread serving
// posted jobs), then ends the application. `updater_entry` is the configuration's `plugins` →
// `updater` entry (null: the built-in configuration's). The main window exists, as in the
// application itself: without a window the application ends right after its setup, before the
// body could run, and its service page makes the calls of page_call. A body that never ran
// fails the test.
inline void run_updater_app(
    const nlohmann::json& updater_entry, const app_updater::UpdaterTransport& transport,
    const std::function<void(const shell::AppHandle&, UpdaterStore&, StatusEvents&)>& body) {
  shell::testing::FakeBackend fake;
  auto store = std::make_shared<UpdaterStore>();
  StatusEvents events;
  shell::testing::FakeApp application(fake);
  const shell::AppHandle& app = application.app;
  application.builder.plugin(
      plugins::updater_plugin({transport, plugins::updater_page_commands()}));
  application.builder.manage(store);
  application.setup([&](const shell::AppHandle& handle) -> Result<void> {
    events.listen(handle);
    return lib::create_main_window(handle);
  });
  bool ran = false;
  fake.while_running = [&](shell::testing::FakeBackend& running, shell::BackendHost&) {
    ran = true;
    std::atomic<bool> done = false;
    std::thread worker([&] {
      body(app, *store, events);
      done = true;
    });
    while (!done) {
      running.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    running.quit(0);
  };
  context::ApplicationContext context = shell::testing::make_context();
  if (!updater_entry.is_null()) context.configuration.plugins["updater"] = updater_entry;
  auto status = application.run(std::move(context));
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(ran) << "the application ended before the test's body ran";
}

// A call from the main window's service page, as the engine hands it over on the main thread,
// answered as the page would see it ({"ok", "value"} or {"ok", "error"}); null when nothing
// came back within a minute. Any thread but the main one.
inline nlohmann::json page_call(const shell::AppHandle& app, const std::string& command,
                                const std::string& args) {
  auto answered = std::make_shared<std::promise<shell::testing::Answer>>();
  auto future = answered->get_future();
  app.run_on_main_thread([app, answered, command, args] {
    const shell::testing::PageCallText text = shell::testing::page_call(
        shell::testing::service_origin(), app.core().invoke_key(), command, args);
    app.core().on_page_call(text.view(), [answered](shell::testing::Answer answer) {
      answered->set_value(std::move(answer));
    });
  });
  if (future.wait_for(std::chrono::minutes(1)) != std::future_status::ready) return nullptr;
  return shell::testing::body(future.get());
}

}  // namespace vostrel::app_updater::testing
