#include "shell/gtk/web_extension/state.h"

#include <utility>

namespace vostrel::shell::gtk::extension {
namespace {

std::unique_ptr<State>& held() {
  // Lives as long as the web process: WebKit never unloads the extension.
  static auto* state = new std::unique_ptr<State>();
  return *state;
}

// The page's main frame. WebKitGTK 2.50 marks the call deprecated, as a page may hold frames of
// several processes once site isolation is on; it is not on in this API version, and the 4.1
// API has no other way to the main frame of a page.
WebKitFrame* main_frame(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

State* state() { return held().get(); }

void set_state(std::unique_ptr<State> state) { held() = std::move(state); }

bool is_current_document(std::uint64_t page_id, JSCContext* context) {
  State* current = state();
  if (current == nullptr || context == nullptr) return false;
  WebKitWebPage* page = webkit_web_extension_get_page(current->extension, page_id);
  if (page == nullptr) return false;
  // The engine keeps one context object per document's global object, so the same document
  // answers the same object.
  GObjectPtr<JSCContext> shown(webkit_frame_get_js_context_for_script_world(
      main_frame(page), webkit_script_world_get_default()));
  return shown.get() == context;
}

}  // namespace vostrel::shell::gtk::extension
