// The built-in "event" family: a page's listen, unlisten, emit and emit_to.
#pragma once

#include "shell/app.h"

namespace vostrel::shell {

class EventRegistry;

// The family's plug-in record, answering with the listeners of `events`.
Plugin event_family(EventRegistry& events);

}  // namespace vostrel::shell
