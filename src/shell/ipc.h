// The IPC channel's native end: which documents get the internal object through which pages
// call native commands, and the JSON texts that travel back to them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "context/call_answer.h"
#include "shell/window_options.h"

namespace vostrel::context {
struct CommandAccessTable;
}

namespace vostrel::shell {

// The documents of the window `window_label` that some grant of `table` could admit: the local
// origin when a local grant names the window, and the origin pattern of every remote grant that
// does, each once, in table order. Documents of any other origin never get the internal object.
PageAdmission page_admission(const context::CommandAccessTable& table,
                             std::string_view window_label);

// JSON text of `value`; invalid UTF-8 in strings is replaced, never thrown about.
using context::to_json_text;

}  // namespace vostrel::shell
