// A backend for tests: records what the shell asks of the platform, runs posted jobs on the
// thread that called run(), and lets a test act as the engine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend.h"

namespace vostrel::shell::testing {

class FakeBackend final : public Backend {
 public:
  // What the engine does once the loop is ready (after the host's on_ready).
  std::function<void(FakeBackend&, BackendHost&)> while_running;
  BackendSettings settings;
  std::map<std::string, WindowOptions, std::less<>> windows;
  std::vector<std::pair<std::string, std::string>> evaluated;  // label, script
  std::optional<int> quit_code;

  Result<int> run(BackendHost& host) override {
    host.on_ready();
    if (while_running && !quit_code) while_running(*this, host);
    // Serve posted jobs until quit, or until nothing more arrives for a while.
    auto idle_limit = std::chrono::milliseconds(100);
    std::unique_lock lock(mutex_);
    while (!quit_code) {
      if (!cv_.wait_for(lock, idle_limit, [&] { return !jobs_.empty() || quit_code; })) break;
      while (!jobs_.empty()) {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
      }
    }
    return quit_code.value_or(-1);
  }
  void quit(int code) override {
    std::lock_guard lock(mutex_);
    if (!quit_code) quit_code = code;
    cv_.notify_all();
  }
  void post_to_main(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    cv_.notify_all();
  }
  // Runs the posted jobs now (on the calling thread, which must be the main thread).
  void drain() {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  Result<void> create_window(WindowOptions options) override {
    std::string label = options.label;
    windows.emplace(std::move(label), std::move(options));
    return {};
  }
  bool has_window(std::string_view label) const override { return windows.count(label) != 0; }
  Result<void> navigate(std::string_view label, std::string_view) override { return known(label); }
  Result<void> evaluate_script(std::string_view label, std::string_view script) override {
    if (!has_window(label)) return err("window not found");
    evaluated.emplace_back(std::string(label), std::string(script));
    return {};
  }
  Result<void> show(std::string_view label) override { return known(label); }
  Result<void> focus(std::string_view label) override { return known(label); }
  Result<void> clear_all_browsing_data(std::string_view label) override { return known(label); }
  Result<std::string> url(std::string_view label) const override {
    auto it = windows.find(label);
    if (it == windows.end()) return err("window not found");
    return it->second.start_url;
  }

 private:
  Result<void> known(std::string_view label) const {
    if (!has_window(label)) return err("window not found");
    return {};
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace vostrel::shell::testing

namespace vostrel::shell::testing {

// Hands a test-owned FakeBackend to the builder, which owns (and ends) only this wrapper.
class ForwardingBackend final : public Backend {
 public:
  explicit ForwardingBackend(FakeBackend& fake) : fake_(fake) {}
  Result<int> run(BackendHost& host) override { return fake_.run(host); }
  void quit(int code) override { fake_.quit(code); }
  void post_to_main(std::function<void()> job) override { fake_.post_to_main(std::move(job)); }
  Result<void> create_window(WindowOptions options) override {
    return fake_.create_window(std::move(options));
  }
  bool has_window(std::string_view label) const override { return fake_.has_window(label); }
  Result<void> navigate(std::string_view l, std::string_view u) override {
    return fake_.navigate(l, u);
  }
  Result<void> evaluate_script(std::string_view l, std::string_view s) override {
    return fake_.evaluate_script(l, s);
  }
  Result<void> show(std::string_view l) override { return fake_.show(l); }
  Result<void> focus(std::string_view l) override { return fake_.focus(l); }
  Result<void> clear_all_browsing_data(std::string_view l) override {
    return fake_.clear_all_browsing_data(l);
  }
  Result<std::string> url(std::string_view l) const override { return fake_.url(l); }

 private:
  FakeBackend& fake_;
};

inline BackendFactory forward_to(FakeBackend& fake) {
  return [&fake](const BackendSettings& settings) -> std::unique_ptr<Backend> {
    fake.settings = settings;
    return std::make_unique<ForwardingBackend>(fake);
  };
}

}  // namespace vostrel::shell::testing
