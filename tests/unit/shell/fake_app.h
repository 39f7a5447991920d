// An application run on the fake backend, as `run` starts one: the builder a test gives its
// plug-ins, handler and state to, the handle its setup hook received, and the run itself.
#pragma once

#include <utility>

#include "base/result.h"
#include "context/application_context.h"
#include "shell/app.h"
#include "shell/app_test_support.h"
#include "shell/fake_backend.h"

namespace vostrel::shell::testing {

struct FakeApp {
  explicit FakeApp(FakeBackend& on) : fake(on) {}
  // The setup hook holds this object.
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  // Makes the setup hook keep the handle in `app`, then run `then` (the main window, the whole
  // setup; nothing more when empty).
  FakeApp& setup(SetupHook then = {}) {
    builder.setup([this, then = std::move(then)](const AppHandle& handle) -> Result<void> {
      app = handle;
      return then ? then(handle) : Result<void>{};
    });
    return *this;
  }

  // Runs the application on the fake until its loop ends.
  Result<int> run(context::ApplicationContext context = make_context()) {
    return builder.run(std::move(context), forward_to(fake));
  }

  FakeBackend& fake;
  Builder builder;
  AppHandle app;  // as the setup hook received it
};

}  // namespace vostrel::shell::testing
