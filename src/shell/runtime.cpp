#include "shell/runtime.h"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

#include "shell/caught.h"
#include "web/json_write.h"

namespace vostrel::shell {
namespace {

// A task body must not let an exception escape into the pool, which would end the process.
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    report_caught("a runtime task threw");
  }
}

// Up to `limit` threads that start as work arrives: a job queued while no started thread is
// free to take it starts one more. The program rarely has two tasks at once, so at rest it holds
// the few threads it has needed, not the limit. Started threads stay until the pool ends.
class LazyPool {
 public:
  // `name` names its threads, as tools that list a process's threads show them (15 bytes).
  LazyPool(unsigned limit, const char* name) : limit_(limit), name_(name) {}
  LazyPool(const LazyPool&) = delete;
  LazyPool& operator=(const LazyPool&) = delete;
  ~LazyPool() { close(false); }

  unsigned limit() const noexcept { return limit_; }

  void post(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    if (closed_) {
      lock.unlock();
      return;  // `job` is dropped here, outside the lock: its captures may post again
    }
    queue_.push_back(std::move(job));
    if (!stopping_ && queue_.size() > idle_ && threads_.size() < limit_) start_one();
    lock.unlock();
    ready_.notify_one();
  }

  // Ends the pool and joins its threads. `finish_queued` runs the jobs already waiting (and
  // those they add) first; otherwise they are dropped unrun. Later posts are dropped.
  void close(bool finish_queued) {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      stopping_ = true;
      finish_queued_ = finish_queued;
      if (!finish_queued || threads_.empty()) dropped.swap(queue_);
    }
    ready_.notify_all();
    // No thread starts once stopping, so the list no longer changes.
    for (auto& thread : threads_) thread.join();
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      for (auto& job : queue_) dropped.push_back(std::move(job));
      queue_.clear();
    }
    dropped.clear();  // outside the lock: a dropped job's captures may post again
  }

 private:
  // Under the lock.
  void start_one() {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (...) {
      // The job waits for a thread that is running, or for the next one that starts.
      report_caught("a runtime thread could not be started");
    }
  }

  void run() {
    pthread_setname_np(pthread_self(), name_);
    std::function<void()> job;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_ && (!finish_queued_ || queue_.empty())) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      run_guarded(job);
      job = nullptr;  // its captures go before the thread waits again
    }
  }

  const unsigned limit_;
  const char* const name_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;   // started threads waiting for a job
  bool stopping_ = false;        // no thread starts any more; the threads end
  bool finish_queued_ = false;   // ... once the queue is empty, when set
  bool closed_ = false;          // threads joined; posts are dropped
};

}  // namespace

struct Runtime::Impl {
  LazyPool workers;
  LazyPool blocking;
  std::atomic<std::uint64_t> tasks{0};

  // Timers wait on one thread of their own, started with the first timer; a timer that fires
  // hands its task to the workers.
  std::mutex timer_lock;
  asio::io_context timers;
  asio::executor_work_guard<asio::io_context::executor_type> timer_guard{timers.get_executor()};
  std::thread timer_thread;
  bool ended = false;  // under timer_lock

  std::once_flag stopped;

  Impl(unsigned worker_count, unsigned blocking_count)
      : workers(worker_count, "vostrel-worker"), blocking(blocking_count, "vostrel-block") {}
};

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
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  // Each open file dialog holds a blocking thread; as many as there are workers can be open and
  // other blocking jobs still run.
  if (blocking == 0) blocking = std::max(8u, workers);
  impl_ = std::make_unique<Impl>(workers, blocking);
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  std::call_once(impl_->stopped, [this] {
    {
      std::lock_guard lock(impl_->timer_lock);
      impl_->ended = true;
    }
    impl_->timer_guard.reset();
    impl_->timers.stop();
    if (impl_->timer_thread.joinable()) impl_->timer_thread.join();
    impl_->workers.close(false);
    impl_->blocking.close(true);
  });
}

unsigned Runtime::worker_count() const noexcept { return impl_->workers.limit(); }

std::uint64_t Runtime::next_task() noexcept { return impl_->tasks.fetch_add(1) + 1; }

void Runtime::spawn(std::function<void()> task) { impl_->workers.post(std::move(task)); }

void Runtime::spawn_blocking_detached(std::function<void()> job) {
  impl_->blocking.post(std::move(job));
}

void Runtime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::unique_lock lock(impl_->timer_lock);
  if (impl_->ended) {
    lock.unlock();
    return;  // `task` is dropped here, outside the lock: its captures may add work again
  }
  if (!impl_->timer_thread.joinable()) {
    impl_->timer_thread = std::thread([impl = impl_.get()] {
      pthread_setname_np(pthread_self(), "vostrel-timers");
      impl->timers.run();
    });
  }
  auto timer = std::make_shared<asio::steady_timer>(impl_->timers, delay);
  timer->async_wait([this, timer, task = std::move(task)](const std::error_code& error) mutable {
    if (!error) spawn(std::move(task));
  });
}

}  // namespace vostrel::shell
