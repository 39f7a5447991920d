// The async runtime: detached tasks, the blocking pool, timers and an orderly end.
#include "shell/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vostrel::shell {
namespace {

using namespace std::chrono_literals;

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
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(ran, 1);
}

}  // namespace
}  // namespace vostrel::shell
