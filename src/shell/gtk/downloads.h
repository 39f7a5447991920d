// Downloads of the application's web views: none is written before the user has chosen where.
#pragma once

#include <webkit2/webkit2.h>

namespace vostrel::shell::gtk {

// From now on every download started by a web view of this context waits for a save dialog over
// the window that holds the view, in turn with the window's other dialogs (`dialogs.h`).
// Accepting gives the download its destination; cancelling or closing the dialog, its dismissal
// (the queue full, the window closed, the application's end), or losing the web view, cancels
// it and nothing is written.
void ask_before_downloading(WebKitWebContext* context);

}  // namespace vostrel::shell::gtk
