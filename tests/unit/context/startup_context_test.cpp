// The start-up thread: a complete record comes back; a literal that does not parse ends the
// process with status 101 and the two messages on standard error.
#include "lib/startup_context.h"

#include <gtest/gtest.h>

#include "context_test_support.h"

namespace vostrel::lib {
namespace {

// Building from the built-in assets returns a record with the package name set and an asset table
// that holds "/index.html".
TEST(StartupThread, ReturnsTheBuiltRecord) {
  context::ApplicationContext built =
      build_context_on_startup_thread(context::testing::built_in_assets());
  EXPECT_EQ(built.package.name, "Vostrel");
  ASSERT_NE(built.assets, nullptr);
  EXPECT_TRUE(built.assets->get("/index.html").has_value());
}

TEST(StartupThreadDeathTest, ALiteralThatDoesNotParseEndsTheStartWithStatus101) {
  // The "threadsafe" style re-runs the test binary for each death test, which suits code that
  // starts its own thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*damage)(context::ContextLiterals&);
    const char* expected_stderr;
  };
  // Each case damages one literal. The expected standard error is a regular expression, and the
  // version case accepts any one-line error text.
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
    // std::exit(0) after the call makes a normal return fail the check, since only an exit with
    // status 101 and matching messages passes.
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

}  // namespace
}  // namespace vostrel::lib
