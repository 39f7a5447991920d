// The page's calls: the native `send` of the internal object, and the queue that holds a page's
// calls in its own process while those in flight fill their bound.
#pragma once

#include <jsc/jsc.h>

#include <cstdint>
#include <string>

#include "shell/gtk/web_extension/holders.h"

namespace vostrel::shell::gtk::extension {

// The native `send(command, payload, resolve, reject)` for the document of `context` in the
// page `page_id`, calling with `origin`, the origin bound to that document.
GObjectPtr<JSCValue> new_send_function(JSCContext* context, std::uint64_t page_id,
                                       std::string origin);

// Drops the page's calls that still wait here (its document was replaced: their promises are
// gone with it).
void drop_held_calls(std::uint64_t page_id);

}  // namespace vostrel::shell::gtk::extension
