// The system opener: hands a URL to the desktop's default handler for it (xdg-open), detached,
// with its standard streams discarded, without waiting for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/process.h"

namespace vostrel::shell {

// Starts `program` with `args` (found on PATH when it has no slash), detached from this process,
// stdin/stdout/stderr on /dev/null. Failure to start gives "{description} (os error {errno})".
Result<void> spawn_detached(const std::string& program, const std::vector<std::string>& args);

// Opens `url` with the system's default handler: `xdg-open` with the URL as its only argument.
Result<void> open_with_system(std::string_view url);

}  // namespace vostrel::shell
