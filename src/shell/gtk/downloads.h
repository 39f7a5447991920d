// Downloads of the application's web views: none is written before the user has chosen where.
#pragma once

#include <webkit2/webkit2.h>

namespace vostrel::shell::gtk {

// From now on every download started by a web view of this context waits for a save dialog over
// the window that holds the view. Accepting gives the download its destination; cancelling or
// closing the dialog, or losing the web view, cancels it and nothing is written.
void ask_before_downloading(WebKitWebContext* context);

}  // namespace vostrel::shell::gtk
