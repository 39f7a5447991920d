// The start-up thread: a complete record comes back; a thread that cannot be started, or a
// literal that does not parse, ends the process with status 101 and its lines on standard error.
#include "lib/startup_context.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "context/context_test_support.h"
#include "sanitized.h"

namespace vostrel::lib {
namespace {

TEST(StartupThread, ReturnsTheBuiltRecord) {
  context::ApplicationContext built =
      build_context_on_startup_thread(context::testing::built_in_assets());
  EXPECT_EQ(built.package.name, "Vostrel");
  ASSERT_NE(built.assets, nullptr);
  EXPECT_TRUE(built.assets->get("/index.html").has_value());
}

// The thread that built the configuration, and the size of its stack.
struct BuildSite {
  pthread_t thread;
  std::size_t stack_size;
};
std::optional<BuildSite> configuration_site;

context::AppConfiguration configuration_noting_its_thread() {
  pthread_attr_t attributes;
  std::size_t stack_size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
  }
  configuration_site = BuildSite{pthread_self(), stack_size};
  return context::built_in_configuration_without_dev_url();
}

TEST(StartupThread, BuildsTheConfigurationOnTheStartupThreadWithItsEightMebibyteStack) {
  context::ContextLiterals literals = context::built_in_literals();
  literals.configuration = &configuration_noting_its_thread;
  configuration_site.reset();
  context::ApplicationContext built =
      build_context_on_startup_thread(context::testing::built_in_assets(), literals);
  ASSERT_TRUE(configuration_site.has_value());
  EXPECT_FALSE(pthread_equal(configuration_site->thread, pthread_self()));
  EXPECT_EQ(configuration_site->stack_size, std::size_t{8} * 1024 * 1024);
  EXPECT_EQ(built.configuration.product_name, "Vostrel");
}

// The caller's own work runs on its thread while the record is built: the configuration waits
// (for at most ten seconds) until that work has begun, which it could not see if the work ran
// only after the build.
std::atomic<bool> meanwhile_started{false};
std::optional<pthread_t> meanwhile_thread;
bool configuration_saw_meanwhile = false;

void note_meanwhile() {
  meanwhile_thread = pthread_self();
  meanwhile_started = true;
}

context::AppConfiguration configuration_waiting_for_meanwhile() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!meanwhile_started && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  configuration_saw_meanwhile = meanwhile_started;
  return context::built_in_configuration_without_dev_url();
}

TEST(StartupThread, RunsTheCallersWorkOnItsThreadWhileTheRecordIsBuilt) {
  context::ContextLiterals literals = context::built_in_literals();
  literals.configuration = &configuration_waiting_for_meanwhile;
  meanwhile_started = false;
  meanwhile_thread.reset();
  context::ApplicationContext built = build_context_on_startup_thread(
      context::testing::built_in_assets(), literals, &note_meanwhile);
  EXPECT_TRUE(configuration_saw_meanwhile);
  ASSERT_TRUE(meanwhile_thread.has_value());
  EXPECT_TRUE(pthread_equal(*meanwhile_thread, pthread_self()));
  EXPECT_EQ(built.configuration.product_name, "Vostrel");
}

TEST(StartupThreadDeathTest, ALiteralThatDoesNotParseEndsTheStartWithStatus101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*damage)(context::ContextLiterals&);
    const char* expected_stderr;
  };
  const Case cases[] = {
      {"home page URL", [](context::ContextLiterals& l) { l.home_page_url = "not a url"; },
       "^thread 'vostrel-startup' panicked:\n"
       "called `Result::unwrap\\(\\)` on an `Err` value: "
       "Error\\(\"relative URL without a base\"\\)\n"
       "the generated context panicked during its creation\n$"},
      {"version", [](context::ContextLiterals& l) { l.package_version = "0.2.x"; },
       "^thread 'vostrel-startup' panicked:\n"
       "called `Result::unwrap\\(\\)` on an `Err` value: Error\\(\"[^\n]+\"\\)\n"
       "the generated context panicked during its creation\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          context::ContextLiterals literals = context::built_in_literals();
          c.damage(literals);
          build_context_on_startup_thread(context::testing::built_in_assets(), std::move(literals));
          std::exit(0);
        },
        ::testing::ExitedWithCode(101), c.expected_stderr);
  }
}

#ifndef VOSTREL_SANITIZED
// The process's address space now, in bytes, from /proc/self/status.
std::size_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  std::string field;
  while (status >> field) {
    if (field == "VmSize:") {
      std::size_t kibibytes = 0;
      status >> kibibytes;
      return kibibytes * 1024;
    }
  }
  return 0;
}

// Caps the address space at 2 MiB above what is in use, so that an 8 MiB stack cannot be
// mapped, and starts the start-up thread; ends with status 0 if it comes back.
void start_with_capped_address_space() {
  context::AssetTable assets = context::testing::built_in_assets();
  const std::size_t in_use = address_space_in_use();
  if (in_use == 0) std::exit(0);
  rlimit cap{};
  cap.rlim_cur = cap.rlim_max = in_use + 2 * 1024 * 1024;
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::exit(0);
  build_context_on_startup_thread(std::move(assets));
  std::exit(0);
}
#endif

// The thread is not started: one line with the system's description, and status 101.
TEST(StartupThreadDeathTest, AThreadThatCannotStartEndsTheStartWithOneLineAndStatus101) {
#ifdef VOSTREL_SANITIZED
  GTEST_SKIP() << "the sanitizers map their own memory against the same address-space limit";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(start_with_capped_address_space(), ::testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack: Resource temporarily unavailable\n$");
#endif
}

}  // namespace
}  // namespace vostrel::lib
