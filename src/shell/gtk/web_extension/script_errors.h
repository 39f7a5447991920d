// Script run by the extension itself: evaluated under a source URI of its own, and an exception
// it raises written to standard error, where it would otherwise vanish.
#pragma once

#include <jsc/jsc.h>

#include <string_view>

#include "shell/gtk/web_extension/holders.h"

namespace vostrel::shell::gtk::extension {

// Evaluates `script` in `context` under the channel's source URI. Answers the value, or nothing
// when the script threw (the exception reported and cleared).
GObjectPtr<JSCValue> evaluate(JSCContext* context, std::string_view script);

// Writes the pending exception of `context`, if any, to standard error, then clears it. Answers
// whether there was one.
bool report_exception(JSCContext* context, std::string_view doing);

}  // namespace vostrel::shell::gtk::extension
