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
#include <set>
#include <string>
#include <vector>

#include "shell/backend.h"
#include "shell/texts.h"

namespace vostrel::shell::testing {

class FakeBackend final : public Backend {
 public:
  // What the engine does once the loop is ready (after the host's on_ready).
  std::function<void(FakeBackend&, BackendHost&)> while_running;
  // What the engine does before the loop is ready (URLs the program was started with, say).
  std::function<void(BackendHost&)> before_ready;
  BackendSettings settings;
  std::map<std::string, WindowOptions, std::less<>> windows;
  std::vector<std::pair<std::string, std::string>> evaluated;  // label, script
  std::vector<DocumentEvent> events;                           // as sent to documents
  // What the shell asked of the platform, in order: "create main", "show main", "focus main",
  // "navigate main <url>", "eval main <script>", "clear main", and "tray" for each tray asked
  // for (made or not).
  std::vector<std::string> actions;
  std::set<std::string, std::less<>> refusing;  // labels whose eval and navigate fail
  std::optional<int> quit_code;
  // Window state, per label; a created window starts from its options.
  std::map<std::string, WindowState, std::less<>> states;
  std::vector<std::string> toggled_maximize, toggled_devtools;
  std::vector<MonitorInfo> monitor_list;
  Point cursor;
  // Notifications, from any thread.
  std::vector<NotificationRequest> notifications;
  std::optional<std::string> notify_failure;  // when set, notify fails with it
  // Dialogs waiting for the test to answer them.
  struct ShownMessage {
    std::string parent;
    MessageBox box;
    std::function<void()> closed;
  };
  struct ShownFileDialog {
    std::string parent;
    FileDialogOptions options;
    FileDialogAnswer answer;
  };
  std::vector<ShownMessage> messages;
  // Tray entries, with their handlers; a set failure makes create_tray fail.
  struct Tray {
    TrayOptions options;
    TrayMenuHandler on_item;
  };
  std::vector<Tray> trays;
  std::optional<std::string> tray_failure;
  std::vector<ShownFileDialog> file_dialogs;

  Result<int> run(BackendHost& host) override {
    if (before_ready) before_ready(host);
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
  // When the windows were hidden, once the loop ended.
  std::optional<std::chrono::steady_clock::time_point> hidden_at;
  void hide_windows() override { hidden_at = std::chrono::steady_clock::now(); }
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
    actions.push_back("create " + label);
    WindowState state;
    state.title = options.title;
    state.inner_size = {static_cast<int>(options.width), static_cast<int>(options.height)};
    state.outer_size = state.inner_size;
    state.resizable = options.resizable;
    state.decorated = options.decorations;
    state.visible = options.visible;
    states.emplace(label, state);
    windows.emplace(std::move(label), std::move(options));
    return {};
  }
  bool has_window(std::string_view label) const override { return windows.count(label) != 0; }
  Result<void> navigate(std::string_view label, std::string_view url) override {
    if (!has_window(label)) return err(kWindowNotFound);
    if (refusing.count(label) != 0) return err("the web view refused");
    actions.push_back("navigate " + std::string(label) + " " + std::string(url));
    return {};
  }
  Result<void> evaluate_script(std::string_view label, std::string_view script) override {
    if (!has_window(label)) return err(kWindowNotFound);
    if (refusing.count(label) != 0) return err("the web view refused");
    evaluated.emplace_back(std::string(label), std::string(script));
    actions.push_back("eval " + std::string(label) + " " + std::string(script));
    return {};
  }
  Result<void> send_event(const DocumentEvent& event) override {
    if (!has_window(event.webview_label)) return err(kWindowNotFound);
    events.push_back(event);
    return {};
  }
  Result<void> show(std::string_view label) override {
    if (!has_window(label)) return err(kWindowNotFound);
    actions.push_back("show " + std::string(label));
    return {};
  }
  Result<void> focus(std::string_view label) override {
    if (!has_window(label)) return err(kWindowNotFound);
    actions.push_back("focus " + std::string(label));
    return {};
  }
  Result<void> clear_all_browsing_data(std::string_view label) override {
    if (!has_window(label)) return err(kWindowNotFound);
    actions.push_back("clear " + std::string(label));
    return {};
  }
  Result<std::string> url(std::string_view label) const override {
    auto it = windows.find(label);
    if (it == windows.end()) return err(kWindowNotFound);
    return it->second.start_url;
  }

  Result<WindowState> window_state(std::string_view label) const override {
    auto it = states.find(label);
    if (it == states.end()) return err(kWindowNotFound);
    return it->second;
  }
  Result<void> toggle_maximize(std::string_view label) override {
    auto it = states.find(label);
    if (it == states.end()) return err(kWindowNotFound);
    it->second.maximized = !it->second.maximized;
    toggled_maximize.emplace_back(label);
    return {};
  }
  Result<void> toggle_devtools(std::string_view label) override {
    if (!has_window(label)) return err(kWindowNotFound);
    toggled_devtools.emplace_back(label);
    return {};
  }
  std::vector<MonitorInfo> monitors() const override { return monitor_list; }
  std::optional<MonitorInfo> primary_monitor() const override {
    if (monitor_list.empty()) return std::nullopt;
    return monitor_list.front();
  }
  Point cursor_position() const override { return cursor; }

  Result<void> notify(NotificationRequest request) override {
    std::lock_guard lock(mutex_);
    if (notify_failure) return err(*notify_failure);
    notifications.push_back(std::move(request));
    return {};
  }
  void show_message(std::string_view parent, MessageBox box,
                    std::function<void()> closed) override {
    messages.push_back({std::string(parent), std::move(box), std::move(closed)});
  }
  void choose_files(std::string_view parent, FileDialogOptions options,
                    FileDialogAnswer answer) override {
    file_dialogs.push_back({std::string(parent), std::move(options), std::move(answer)});
  }
  Result<void> create_tray(TrayOptions options, TrayMenuHandler on_item) override {
    actions.push_back("tray");
    if (tray_failure) return err(*tray_failure);
    trays.push_back({std::move(options), std::move(on_item)});
    return {};
  }
  std::vector<NotificationRequest> notifications_so_far() {
    std::lock_guard lock(mutex_);
    return notifications;
  }

 private:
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
  void hide_windows() override { fake_.hide_windows(); }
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
  Result<void> send_event(const DocumentEvent& e) override { return fake_.send_event(e); }
  Result<void> show(std::string_view l) override { return fake_.show(l); }
  Result<void> focus(std::string_view l) override { return fake_.focus(l); }
  Result<void> clear_all_browsing_data(std::string_view l) override {
    return fake_.clear_all_browsing_data(l);
  }
  Result<std::string> url(std::string_view l) const override { return fake_.url(l); }
  Result<WindowState> window_state(std::string_view l) const override {
    return fake_.window_state(l);
  }
  Result<void> toggle_maximize(std::string_view l) override { return fake_.toggle_maximize(l); }
  Result<void> toggle_devtools(std::string_view l) override { return fake_.toggle_devtools(l); }
  std::vector<MonitorInfo> monitors() const override { return fake_.monitors(); }
  std::optional<MonitorInfo> primary_monitor() const override { return fake_.primary_monitor(); }
  Point cursor_position() const override { return fake_.cursor_position(); }
  Result<void> notify(NotificationRequest r) override { return fake_.notify(std::move(r)); }
  void show_message(std::string_view p, MessageBox b, std::function<void()> c) override {
    fake_.show_message(p, std::move(b), std::move(c));
  }
  void choose_files(std::string_view p, FileDialogOptions o, FileDialogAnswer a) override {
    fake_.choose_files(p, std::move(o), std::move(a));
  }
  Result<void> create_tray(TrayOptions o, TrayMenuHandler h) override {
    return fake_.create_tray(std::move(o), std::move(h));
  }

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
