// What the UI process needs to judge who started a request of a page: the engine tells a
// navigation's policy decision neither its frame nor its starting document, and the request's
// Referer, the one trace of the starter, may be missing, and from a sandboxed document names an
// origin that document does not have. The extension sees every document that gets a window
// object, with its real origin, and tells the page's view what they come to.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <string>

namespace vostrel::shell::gtk::extension {

// The window object of a new document in `frame` of `page` was created; `origin` is the
// document's own (self.origin: "null" when it is opaque). The view hears of the page again when
// what it is told changes.
void note_document(WebKitWebPage* page, WebKitFrame* frame, const std::string& origin);

// The registered views changed: each page's view hears again where its answer changed.
void report_all_pages();

}  // namespace vostrel::shell::gtk::extension
