// The parameters of the answer message for one page call.
#pragma once

#include <glib.h>

#include "context/call_answer.h"

namespace vostrel::shell::gtk {

// The reply as the answer message's "(bs)" value, made on the thread that answers so that the
// main thread only sends it. The JSON text is not copied: its buffer becomes the variant's data
// (the flag's byte put in front, in the spare capacity that a large answer's writer leaves), and
// the text is not checked again here. A full reference, not a floating one.
GVariant* page_reply_variant(context::PageReply reply);

}  // namespace vostrel::shell::gtk
