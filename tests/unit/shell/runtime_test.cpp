// The async runtime: detached tasks, the blocking pool, timers and an orderly end.
#include "shell/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vostrel::shell {
namespace {

using namespace std::chrono_literals;

// The runtime's threads in this process, by the names it gives them.
std::size_t process_threads() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.starts_with("vostrel-")) ++count;
  }
  return count;
}

// Waits until every other thread of the process sleeps: a worker that has just answered is back
// waiting for its next task.
void until_others_sleep() {
  const std::string self = std::to_string(gettid());
  for (int round = 0; round < 1000; ++round) {
    bool running = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
      if (entry.path().filename() == self) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      // The state follows the command name, which closes with the line's last ')'.
      const auto close = line.rfind(')');
      if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R') {
        running = true;
      }
    }
    if (!running) return;
    std::this_thread::sleep_for(1ms);
  }
}

TEST(Runtime, TasksRunOnWorkerThreads) {
  Runtime runtime(2, 1);
  std::latch done(3);
  std::atomic<bool> on_caller{false};
  auto caller = std::this_thread::get_id();
  for (int i = 0; i < 3; ++i) {
    runtime.spawn([&] {
      if (std::this_thread::get_id() == caller) on_caller = true;
      done.count_down();
    });
  }
  done.wait();
  EXPECT_FALSE(on_caller);
}

TEST(Runtime, BlockingJobDoesNotHoldUpWorkers) {
  Runtime runtime(1, 1);
  std::promise<void> release;
  auto blocked = runtime.spawn_blocking([&] {
    release.get_future().wait();
    return 42;
  });
  std::latch worker_ran(1);
  runtime.spawn([&] { worker_ran.count_down(); });
  worker_ran.wait();  // the only worker is free while the blocking job waits
  release.set_value();
  EXPECT_EQ(blocked.get(), 42);
}

TEST(Runtime, ContinuationRunsOnAWorkerAfterTheJob) {
  Runtime runtime(1, 1);
  std::promise<void> release;
  std::promise<std::pair<int, std::thread::id>> continued;
  std::thread::id blocking_thread;
  runtime.spawn_blocking_then(
      [&] {
        blocking_thread = std::this_thread::get_id();
        release.get_future().wait();
        return 42;
      },
      [&](Joined<int> joined) {
        continued.set_value({joined.result.value_or(-1), std::this_thread::get_id()});
      });
  std::latch worker_ran(1);
  runtime.spawn([&] { worker_ran.count_down(); });
  worker_ran.wait();  // the only worker is free while the blocking job waits
  release.set_value();
  auto [value, thread] = continued.get_future().get();
  EXPECT_EQ(value, 42);
  EXPECT_NE(thread, blocking_thread);  // the continuation runs on the worker
}

// Tasks that each wait for a blocking job, as many as there are workers: while every job still
// waits, the workers take other tasks, and each continuation gets its own job's result.
TEST(Runtime, TasksAwaitingBlockingJobsHoldNoWorker) {
  constexpr unsigned kWorkers = 3;
  Runtime runtime(kWorkers, kWorkers);
  ASSERT_EQ(runtime.worker_count(), kWorkers);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::latch jobs_waiting(kWorkers);
  std::latch continued(kWorkers);
  std::atomic<int> sum{0};
  for (unsigned i = 0; i < kWorkers; ++i) {
    runtime.spawn([&, i] {
      runtime.spawn_blocking_then(
          [&, i] {
            jobs_waiting.count_down();
            released.wait();
            return static_cast<int>(i) + 1;
          },
          [&](Joined<int> joined) {
            sum += joined.result.value_or(100);
            continued.count_down();
          });
    });
  }
  jobs_waiting.wait();
  std::promise<void> other;
  runtime.spawn([&] { other.set_value(); });
  EXPECT_EQ(other.get_future().wait_for(10s), std::future_status::ready);
  release.set_value();
  continued.wait();
  EXPECT_EQ(sum, 1 + 2 + 3);
}

// A job that throws gives the continuation the runtime's text, numbered by task.
TEST(Runtime, FailedJobsGiveTheirTexts) {
  Runtime runtime(1, 1);
  auto failure_of = [&](std::function<int()> job) {
    std::promise<Joined<int>> ended;
    runtime.spawn_blocking_then(std::move(job),
                                [&](Joined<int> joined) { ended.set_value(std::move(joined)); });
    return ended.get_future().get();
  };
  auto first = failure_of([]() -> int { throw std::runtime_error("bad \"file\"\n"); });
  EXPECT_FALSE(first.result);
  EXPECT_EQ(first.failure, R"(task 1 panicked with message "bad \"file\"\n")");
  auto second = failure_of([]() -> int { throw 7; });
  EXPECT_FALSE(second.result);
  EXPECT_EQ(second.failure, "task 2 panicked");
  auto third = failure_of([] { return 3; });
  EXPECT_EQ(third.result, 3);
  EXPECT_EQ(third.failure, "");
  EXPECT_EQ(task_cancelled_text(9), "task 9 was cancelled");
}

TEST(Runtime, TimerFiresAfterItsDelay) {
  Runtime runtime(1, 1);
  auto start = std::chrono::steady_clock::now();
  std::promise<std::chrono::steady_clock::time_point> fired;
  runtime.spawn_after(50ms, [&] { fired.set_value(std::chrono::steady_clock::now()); });
  EXPECT_GE(fired.get_future().get() - start, 50ms);
}

TEST(Runtime, PendingTimerIsDroppedAtTheEnd) {
  std::atomic<bool> fired{false};
  {
    Runtime runtime(1, 1);
    runtime.spawn_after(10s, [&] { fired = true; });
  }  // ends at once, without waiting for the timer
  EXPECT_FALSE(fired);
}

TEST(Runtime, ThrowingTaskDoesNotEndTheRuntime) {
  Runtime runtime(1, 1);
  runtime.spawn([] { throw std::runtime_error("x"); });
  std::promise<void> after;
  runtime.spawn([&] { after.set_value(); });
  EXPECT_EQ(after.get_future().wait_for(5s), std::future_status::ready);
}

// Threads start as work needs them: none before any work, one for tasks that come one after
// another, one per job that runs at once, and never more than the limits.
TEST(Runtime, StartsThreadsOnlyAsWorkNeedsThem) {
  const std::size_t before = process_threads();
  Runtime runtime(3, 3);
  EXPECT_EQ(process_threads(), before);

  for (int i = 0; i < 5; ++i) {
    std::promise<void> ran;
    runtime.spawn([&] { ran.set_value(); });
    ran.get_future().wait();
    until_others_sleep();
  }
  EXPECT_EQ(process_threads(), before + 1);

  // Five jobs that run together on a pool of three: three threads, and the last two jobs wait
  // for a free one.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::latch started(3);
  std::latch finished(5);
  for (int i = 0; i < 5; ++i) {
    runtime.spawn_blocking_detached([&] {
      started.count_down();
      released.wait();
      finished.count_down();
    });
  }
  started.wait();
  EXPECT_EQ(process_threads(), before + 1 + 3);
  release.set_value();
  finished.wait();
  EXPECT_EQ(process_threads(), before + 1 + 3);

  std::promise<void> fired;
  runtime.spawn_after(1ms, [&] { fired.set_value(); });
  fired.get_future().wait();
  EXPECT_EQ(process_threads(), before + 1 + 3 + 1);  // the timers' own thread
}

// At the end, tasks still waiting for a worker are dropped unrun, and blocking jobs still
// waiting for a thread run before the runtime is gone.
TEST(Runtime, EndDropsWaitingTasksAndFinishesBlockingJobs) {
  std::atomic<int> tasks_run{0};
  std::atomic<int> jobs_run{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread ender;
  {
    Runtime runtime(1, 1);
    std::latch busy(2);
    runtime.spawn([&] {
      busy.count_down();
      released.wait();
    });
    runtime.spawn_blocking_detached([&] {
      busy.count_down();
      released.wait();
    });
    busy.wait();
    for (int i = 0; i < 3; ++i) {
      runtime.spawn([&] { ++tasks_run; });
      runtime.spawn_blocking_detached([&] { ++jobs_run; });
    }
    // The runtime ends while both threads are still held, the work waiting behind them.
    ender = std::thread([&] {
      std::this_thread::sleep_for(20ms);
      release.set_value();
    });
  }
  ender.join();
  EXPECT_EQ(tasks_run, 0);
  EXPECT_EQ(jobs_run, 3);
}

TEST(Runtime, WorkFromManyThreadsAtOnceAllRuns) {
  Runtime runtime(2, 2);
  constexpr int kThreads = 4, kEach = 50;
  std::latch done(kThreads * kEach * 3);
  std::atomic<int> ran{0};
  auto one = [&] {
    ++ran;
    done.count_down();
  };
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        runtime.spawn(one);
        runtime.spawn_blocking_detached(one);
        runtime.spawn_after(1ms, one);
      }
    });
  }
  for (auto& caller : callers) caller.join();
  done.wait();
  EXPECT_EQ(ran, kThreads * kEach * 3);
}

TEST(Runtime, EndsWhileItsTasksKeepAddingWork) {
  std::atomic<int> ran{0};
  {
    std::function<void()> again;  // these outlive the runtime, which ends first
    std::latch going(1);
    Runtime runtime(2, 2);
    // Each task adds the next one, in turn on the workers and on a timer; the end stops them.
    again = [&] {
      if (++ran % 2 == 0) {
        runtime.spawn(again);
      } else {
        runtime.spawn_after(1ms, again);
      }
    };
    runtime.spawn_blocking_detached([&] {
      again();
      going.count_down();
    });
    going.wait();
    // Until the work has gone round the workers and the timers a few times.
    for (int round = 0; round < 5000 && ran < 4; ++round) std::this_thread::sleep_for(1ms);
  }
  EXPECT_GT(ran, 1);
}

}  // namespace
}  // namespace vostrel::shell
