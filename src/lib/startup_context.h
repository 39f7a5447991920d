// Building the application context on a start-up thread of its own.
#pragma once

#include "context/application_context.h"
#include "context/asset_table.h"
#include "context/built_in_literals.h"

namespace vostrel::lib {

// The fixed line written when the start-up thread ended by a failure.
inline constexpr const char* kContextCreationFailedLine =
    "the generated context panicked during its creation";

// Runs build_application_context on a thread with an 8 MiB stack and waits for it. When the
// thread cannot be started, or a literal does not parse, it writes the failure to standard
// error and ends the process with exit status 101; it returns only a complete record.
//
// `meanwhile`, when given, runs on the calling thread once the start-up thread has started and
// before it is waited for: work that the caller does next anyway and that needs nothing of the
// record runs beside the build instead of after it. It must not end the process or print.
context::ApplicationContext build_context_on_startup_thread(
    context::AssetTable assets, context::ContextLiterals literals = context::built_in_literals(),
    void (*meanwhile)() = nullptr);

}  // namespace vostrel::lib
