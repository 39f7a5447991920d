// The command dispatcher: the application's own commands, one row each. A row names the
// command, the thread its body runs on and the body. Rows that run on the main thread are
// answered inside the call; the others are moved onto the async runtime as detached tasks that
// take the call with them and answer it when their body ends.
#pragma once

#include "context/command_call.h"
#include "shell/app.h"

namespace vostrel::lib {

// The shell's command handler for application commands: answers false, leaving the call
// unanswered, for a name that is in no row (exact, case-sensitive, whole name).
bool dispatch_command(context::InvokedCommand& call, const shell::CallSite& site);

}  // namespace vostrel::lib
