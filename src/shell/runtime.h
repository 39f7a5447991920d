// The async runtime: worker threads for detached tasks and timers, and a separate blocking pool
// for jobs that wait (a dialog, a file read). One runtime for the process, owned by the shell.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace vostrel::shell {

class Runtime {
 public:
  // `workers` and `blocking` of 0 pick the defaults (hardware threads, at least 2; and 8).
  explicit Runtime(unsigned workers = 0, unsigned blocking = 0);
  ~Runtime();  // stops accepting work, drops pending timers, finishes running jobs, joins
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts a detached task on a worker thread.
  void spawn(std::function<void()> task);
  // Runs `job` on the blocking pool.
  void spawn_blocking_detached(std::function<void()> job);
  // Runs `job` on the blocking pool; the future holds its result.
  template <typename F>
  auto spawn_blocking(F job) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
    std::future<R> result = task->get_future();
    spawn_blocking_detached([task] { (*task)(); });
    return result;
  }
  // Runs `task` on a worker thread once `delay` has passed (never, if the runtime ends first).
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vostrel::shell
