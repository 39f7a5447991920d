/*
 * Builds the application context on a thread of its own with a fixed 8 MiB stack, and lets the
 * caller run one function beside the build. Any failure becomes a line on standard error and exit
 * status 101. The job record is the only state the two threads share, and the join orders the
 * worker's write of its result before the caller reads it.
 */
#include "lib/startup_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace vostrel::lib {
namespace {

constexpr std::size_t kStartupStackSize = 8 * 1024 * 1024;
constexpr int kStartupFailureStatus = 101;
constexpr const char* kStartupThreadName = "vostrel-startup";

struct StartupJob {
  context::AssetTable assets;
  context::ContextLiterals literals;
  // Stays empty when the build failed. The caller tests it after the join to learn whether a
  // complete context exists.
  std::optional<context::ApplicationContext> result;
};

void* run_startup_job(void* argument) {
  auto* job = static_cast<StartupJob*>(argument);
  Result<context::ApplicationContext> built =
      context::build_application_context(std::move(job->assets), std::move(job->literals));
  if (!built) {
    // The worker only reports the failure here. Ending the process is left to the caller, which
    // sees the empty result after the join.
    std::fprintf(stderr, "thread '%s' panicked:\n%s\n", kStartupThreadName, built.error().c_str());
    return nullptr;
  }
  job->result.emplace(std::move(built).value());
  return nullptr;
}

[[noreturn]] void fail_startup() {
  std::fflush(stderr);
  std::exit(kStartupFailureStatus);
}

}  // namespace

context::ApplicationContext build_context_on_startup_thread(context::AssetTable assets,
                                                            context::ContextLiterals literals,
                                                            void (*meanwhile)()) {
  StartupJob job{std::move(assets), std::move(literals), std::nullopt};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kStartupStackSize);
  pthread_t thread;
  // The thread is created only when the stack size was accepted, so one error variable reports
  // whichever step failed first. The attributes are destroyed on both paths.
  if (error == 0) error = pthread_create(&thread, &attributes, &run_startup_job, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
    fail_startup();
  }
  pthread_setname_np(thread, kStartupThreadName);
  if (meanwhile != nullptr) meanwhile();
  // The job lives on this stack frame, and the join keeps it alive until the worker has finished
  // writing to it.
  pthread_join(thread, nullptr);

  if (!job.result) {
    std::fprintf(stderr, "%s\n", kContextCreationFailedLine);
    fail_startup();
  }
  return std::move(*job.result);
}

}  // namespace vostrel::lib
