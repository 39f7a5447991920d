// Which documents get the internal object, and the events they hear.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace vostrel::shell::gtk::extension {

// A document's window object is created: a main-frame document of a registered view whose origin
// its admission names gets the internal object, before any of its scripts run.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer);

// A page is created in this process; it hears its events from now on.
void on_page_created(WebKitWebExtension* extension, WebKitWebPage* page, gpointer);

}  // namespace vostrel::shell::gtk::extension
