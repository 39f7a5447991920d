// Who started a request of a web view: one the view's admission names, or any other document.
// The engine tells a navigation's policy decision and the new-window hook neither the frame nor
// the starting document; the request's Referer, which the engine sets and a page can shorten or
// drop but never make name an origin it does not stand at, tells the starting document's
// address. The web-process extension, which sees every document with its real origin, tells
// the rest (page_channel.h, kDocumentsMessage).
#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/backend.h"

namespace vostrel::shell::gtk {

// What the extension last told of a page's documents.
struct DocumentsReport {
  bool all_admitted = false;     // every document is one the view's admission names
  bool address_unknown = false;  // an opaque-origin document stands at an address of no origin
  std::vector<std::string> borrowed;  // origins that opaque-origin documents' addresses name
};

// A report of the channel's documents type; nothing for anything else.
std::optional<DocumentsReport> read_documents_report(GVariant* parameters);

// Whether the request was started by a document `admission` names. With a Referer, its origin
// must be admitted and not one that an opaque-origin document of the page stands at (such a
// document sends its address, whose origin it does not have); without one, it counts only while
// every document of the page is admitted.
bool started_by_admitted(const DocumentsReport& documents, const PageAdmission& admission,
                         const std::string& referer);

}  // namespace vostrel::shell::gtk
