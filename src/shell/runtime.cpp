/*
 * Implements the Runtime with an asio io_context, run by a fixed set of worker threads, for tasks
 * and timers, and a separate asio thread pool for blocking jobs. Every posted body runs through
 * run_guarded, so an exception is reported instead of escaping. stop() releases the work guard,
 * stops the io_context, joins the workers and then the blocking pool, and does this only once.
 * Task numbers come from an atomic counter and appear in the failure texts.
 */
#include "shell/runtime.h"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/caught.h"
#include "web/json_write.h"

namespace vostrel::shell {

struct Runtime::Impl {
  asio::io_context io;
  // Keeps io.run() from returning while the queue is empty; without it the workers would exit as
  // soon as they start.
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  std::vector<std::thread> workers;
  asio::thread_pool blocking;
  std::atomic<std::uint64_t> tasks{0};
  std::once_flag stopped;

  // The workers start in the body, after every member has been built.
  Impl(unsigned worker_count, unsigned blocking_count) : blocking(blocking_count) {
    for (unsigned i = 0; i < worker_count; ++i) {
      workers.emplace_back([this] { io.run(); });
    }
  }
};

namespace {
// A task body must not let an exception escape into the pool, which would end the process.
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    report_caught("a runtime task threw");
  }
}
}  // namespace

std::string task_cancelled_text(std::uint64_t task) {
  return "task " + std::to_string(task) + " was cancelled";
}

std::string task_panicked_text(std::uint64_t task, const std::exception_ptr& thrown) {
  std::string text = "task " + std::to_string(task) + " panicked";
  try {
    if (thrown) std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    text += " with message ";
    text += web::json_quote(error.what());
  } catch (...) {
    // no message to give
  }
  return text;
}

Runtime::Runtime(unsigned workers, unsigned blocking) {
  // For example, hardware_concurrency() reporting 0 or 1 gives 2 workers and so 8 blocking
  // threads, while 16 gives 16 of each.
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  // Each open file dialog holds a blocking thread; as many as there are workers can be open and
  // other blocking jobs still run.
  if (blocking == 0) blocking = std::max(8u, workers);
  impl_ = std::make_unique<Impl>(workers, blocking);
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  std::call_once(impl_->stopped, [this] {
    impl_->guard.reset();
    // Once stopped, run() returns without running the handlers still queued, so pending tasks and
    // timers are dropped, and work posted later never runs.
    impl_->io.stop();
    for (auto& worker : impl_->workers) worker.join();
    // The pool's join waits for jobs already queued there, so a running dialog delays stop().
    impl_->blocking.join();
  });
}

unsigned Runtime::worker_count() const noexcept {
  return static_cast<unsigned>(impl_->workers.size());
}

// fetch_add returns the previous value, so the first task is numbered 1.
std::uint64_t Runtime::next_task() noexcept { return impl_->tasks.fetch_add(1) + 1; }

void Runtime::spawn(std::function<void()> task) {
  asio::post(impl_->io, [task = std::move(task)] { run_guarded(task); });
}

void Runtime::spawn_blocking_detached(std::function<void()> job) {
  asio::post(impl_->blocking, [job = std::move(job)] { run_guarded(job); });
}

void Runtime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(impl_->io, delay);
  // The handler holds its own copy of the timer pointer, which keeps the timer alive until the
  // wait ends; an aborted wait skips the task.
  timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
    if (!error) run_guarded(task);
  });
}

}  // namespace vostrel::shell
