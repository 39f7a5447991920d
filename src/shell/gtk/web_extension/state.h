// The extension's state in its web process: its settings, and per page the main-frame document
// that holds the internal object now. Main thread of the web process only.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "shell/gtk/web_extension/holders.h"
#include "shell/gtk/web_extension/settings.h"

namespace vostrel::shell::gtk::extension {

// A main-frame document that got the internal object: the origin bound to it, its script
// context, and the function through which it hears its events.
struct Document {
  std::string origin;
  GObjectPtr<JSCContext> context;
  GObjectPtr<JSCValue> deliver;
};

struct State {
  WebKitWebExtension* extension = nullptr;
  Settings settings;
  // Per page id: the document it shows now, when that one got the internal object.
  std::map<std::uint64_t, Document> documents;
  // Whether a page of a registered view was created in this process.
  bool has_registered_page = false;
};

// The state, or null before the extension was initialised (or when its settings were unusable).
State* state();
// Takes the state for the rest of the process's life.
void set_state(std::unique_ptr<State> state);

// Whether `context` is the script context of the page's current main-frame document.
bool is_current_document(std::uint64_t page_id, JSCContext* context);

}  // namespace vostrel::shell::gtk::extension
