// The UI process's end of the page channel (page_channel.h): the extension's settings, the
// registered views the web processes learn of, and the calls and reports that pages send.
#pragma once

#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/backend.h"
#include "shell/gtk/starting_document.h"

namespace vostrel::shell::gtk {

// The directory of the shell's web-process extension: beside the program. Empty when the
// program's own path cannot be read.
std::string web_extension_dir();

// A registered web view, as the extensions learn of it: its view and the admission that names
// the documents that get the internal object.
struct RegisteredView {
  WebKitWebView* view = nullptr;
  const PageAdmission* admission = nullptr;
};

// What the extension of `context`'s web processes is given when it starts: `settings(context,
// data)`, called for each web process as it starts. The extension comes from `extension_dir`.
using ExtensionSettings = GVariant* (*)(WebKitWebContext* context, gpointer data);
void set_up_page_channel(WebKitWebContext* context, const std::string& extension_dir,
                         ExtensionSettings settings, gpointer data);

// The views of `views` that belong to `context`, in the channel's kViewsType shape (floating).
GVariant* registered_views(WebKitWebContext* context, const std::vector<RegisteredView>& views);

// Web processes that already run learn of the registered views `views` (a kViewsType value, as
// registered_views makes it), for a view registered after they started.
void announce_views(WebKitWebContext* context, GVariant* views);

// The extension's settings, with the registered views `views` (floating, as registered_views
// makes it). A web process that starts while a plain window (track_plain_view) loads may be that
// window's, so its first page is then not taken for the registered view. Floating.
GVariant* extension_settings(const BackendSettings& settings, GVariant* views);

// Counts `view`, a plain window's, among those that extension_settings asks about, until it goes.
void track_plain_view(WebKitWebView* view);

// A message from a page of the registered view `label`: a report of its documents, kept in
// `documents`, or a call, handed to `host` (none: the call is dropped). The call's answer is
// sent back from the main thread, whichever thread settles it, and a call that never reaches
// the host (malformed, or an exception) is ended. False for a message that is not the channel's.
bool receive_view_message(WebKitUserMessage* message, const std::string& label,
                          DocumentsReport& documents, BackendHost* host);

}  // namespace vostrel::shell::gtk
