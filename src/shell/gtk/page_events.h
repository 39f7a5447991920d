// Events to the documents of a web view, through the web-process extension.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/events.h"

namespace vostrel::shell::gtk {

// Sends `event` to the page of `view` as one message: the listening document's origin, the
// event's name, its listeners and its payload. The message refers to the event's payload text
// rather than copying it, so one text serves every document it goes to.
void send_page_event(WebKitWebView* view, const DocumentEvent& event);

}  // namespace vostrel::shell::gtk
