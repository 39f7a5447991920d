// The desktop shell's entry.
#pragma once

namespace vostrel::lib {

// Starts the application and returns the process's exit status.
int run();

}  // namespace vostrel::lib
