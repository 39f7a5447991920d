// The async runtime: worker threads for detached tasks and timers, and a separate blocking pool
// for jobs that wait (a dialog, a file read). One runtime for the process, owned by the shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace vostrel::shell {

// How a blocking job ended, as the task that continues after it sees it: the job's result, or
// the runtime's text for a job that threw ("task 3 panicked with message \"…\"") or never ran
// ("task 3 was cancelled").
template <typename R>
struct Joined {
  std::optional<R> result;  // empty when the job failed
  std::string failure;      // why, when it did
};

// The texts of a failed blocking job, by its task number.
std::string task_cancelled_text(std::uint64_t task);
std::string task_panicked_text(std::uint64_t task, const std::exception_ptr& thrown);

class Runtime {
 public:
  // `workers` of 0 picks the hardware threads (at least 2); `blocking` of 0 picks 8, and never
  // fewer than the workers.
  explicit Runtime(unsigned workers = 0, unsigned blocking = 0);
  ~Runtime();  // stop()
  // Stops accepting work, drops pending timers, lets running jobs finish and joins; once. The
  // runtime stays whole meanwhile, so a running job may still give it work, which never runs.
  void stop();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  unsigned worker_count() const noexcept;

  // Starts a detached task on a worker thread.
  void spawn(std::function<void()> task);
  // Runs `job` on the blocking pool.
  void spawn_blocking_detached(std::function<void()> job);
  // Runs `job` on the blocking pool; the future holds its result. For a thread outside the
  // runtime that may wait; a runtime task never waits on it (that holds its worker until the
  // job ends): it uses spawn_blocking_then.
  template <typename F>
  auto spawn_blocking(F job) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
    std::future<R> result = task->get_future();
    spawn_blocking_detached([task] { (*task)(); });
    return result;
  }
  // Runs `job` on the blocking pool, then `then` with a `Joined` of its result on a worker
  // thread. No thread waits for the job in between: a task that needs a blocking job's result
  // ends here and goes on in `then`. A job that never runs (the runtime ended first) gives
  // `then` its cancelled text where the job is dropped; a `then` that cannot start any more is
  // dropped unrun.
  template <typename F, typename Then>
  void spawn_blocking_then(F job, Then then);
  // Runs `task` on a worker thread once `delay` has passed (never, if the runtime ends first).
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);

 private:
  std::uint64_t next_task() noexcept;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

template <typename F, typename Then>
void Runtime::spawn_blocking_then(F job, Then then) {
  using R = std::invoke_result_t<F&>;
  static_assert(!std::is_void_v<R>, "a job whose result is awaited returns a value");
  // Shared by the job and the continuation so that move-only captures (an answer path) fit in
  // the pools' copyable tasks; settles `then` exactly once.
  struct State {
    F job;
    Then then;
    std::uint64_t task;
    bool settled = false;
    State(F j, Then t, std::uint64_t n) : job(std::move(j)), then(std::move(t)), task(n) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
      if (settled) return;
      try {
        then(Joined<R>{std::nullopt, task_cancelled_text(task)});
      } catch (...) {
        // the runtime is ending; nothing is left to tell
      }
    }
  };
  auto state = std::make_shared<State>(std::move(job), std::move(then), next_task());
  spawn_blocking_detached([this, state] {
    auto joined = std::make_shared<Joined<R>>();
    try {
      joined->result.emplace(state->job());
    } catch (...) {
      joined->failure = task_panicked_text(state->task, std::current_exception());
    }
    state->settled = true;  // from here `then` runs on a worker, or is dropped with it
    spawn([state, joined] { state->then(std::move(*joined)); });
  });
}

}  // namespace vostrel::shell
