// The extension gives the internal object to the documents that a grant of the access table
// could admit, and only to them: main-frame documents of the registered web views whose origin
// the view's admission names, decided here from the document's real origin when its window
// object is created, before any of its scripts run.
#include "shell/gtk/web_extension/documents.h"

#include <cstdint>
#include <string>
#include <utility>

#include "shell/gtk/guarded.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/web_extension/page_calls.h"
#include "shell/gtk/web_extension/script_errors.h"
#include "shell/gtk/web_extension/starters.h"
#include "shell/gtk/web_extension/state.h"

namespace vostrel::shell::gtk::extension {
namespace {

// What the native `shown` of one document knows: its page and its origin.
struct ShownBinding {
  std::uint64_t page_id;
  std::string origin;
};

// shown(deliver): the document is shown again, restored from the back/forward cache, with no
// new window object. When it is indeed the page's current document, it is the page's document
// with the internal object once more and hears its events through `deliver`.
void on_shown(JSCValue* deliver, gpointer data) {
  guarded([&] {
    const auto* binding = static_cast<const ShownBinding*>(data);
    State* current = state();
    JSCContext* context = jsc_context_get_current();
    if (current == nullptr || !jsc_value_is_function(deliver) ||
        !is_current_document(binding->page_id, context)) {
      return;
    }
    current->documents.insert_or_assign(
        binding->page_id,
        Document{binding->origin, GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context))),
                 GObjectPtr<JSCValue>(JSC_VALUE(g_object_ref(deliver)))});
  });
}

// Defines the internal object in the document of `context`; answers its `deliver` function, or
// nothing when it was not defined.
GObjectPtr<JSCValue> install(JSCContext* context, std::uint64_t page_id,
                             const std::string& origin) {
  GObjectPtr<JSCValue> factory = evaluate(context, state()->settings.script);
  if (factory == nullptr || !jsc_value_is_function(factory.get())) return nullptr;
  GObjectPtr<JSCValue> send = new_send_function(context, page_id, origin);
  GObjectPtr<JSCValue> shown(jsc_value_new_function(
      context, nullptr, G_CALLBACK(on_shown), new ShownBinding{page_id, origin},
      [](gpointer binding) { delete static_cast<ShownBinding*>(binding); }, G_TYPE_NONE, 1,
      JSC_TYPE_VALUE));
  GObjectPtr<JSCValue> deliver(jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, send.get(),
                                                       JSC_TYPE_VALUE, shown.get(), G_TYPE_NONE));
  if (report_exception(context, "installing the internal object")) return nullptr;
  if (deliver == nullptr || !jsc_value_is_function(deliver.get())) return nullptr;
  return deliver;
}

// An event from the view: handed only to the document that got the internal object for the
// listener's origin and is still the one its page shows. Events sent before the page moved on
// arrive after its next document exists; a document of another origin, or one without the
// internal object (a foreign page that defines one of its own), is never given them.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  gboolean handled = FALSE;
  guarded([&] {
    State* current = state();
    if (current == nullptr ||
        g_strcmp0(webkit_user_message_get_name(message), channel::kEventMessage) != 0) {
      return;
    }
    handled = TRUE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(channel::kEventType))) {
      return;
    }
    const gchar* origin = nullptr;
    const gchar* name = nullptr;
    const gchar* listeners_json = nullptr;
    const gchar* payload_json = nullptr;
    g_variant_get(parameters, "(&s&s&s&s)", &origin, &name, &listeners_json, &payload_json);
    const std::uint64_t page_id = webkit_web_page_get_id(page);
    auto document = current->documents.find(page_id);
    if (document == current->documents.end() || document->second.origin != origin ||
        !is_current_document(page_id, document->second.context.get())) {
      return;
    }
    JSCContext* context = document->second.context.get();
    // The payload is read once, and the same value goes to every listener of the document.
    GObjectPtr<JSCValue> listeners(jsc_value_new_from_json(context, listeners_json));
    GObjectPtr<JSCValue> payload(jsc_value_new_from_json(context, payload_json));
    if (report_exception(context, "reading an event") || listeners == nullptr ||
        payload == nullptr) {
      return;
    }
    GObjectPtr<JSCValue> event(jsc_value_new_string(context, name));
    GObjectPtr<JSCValue> result(jsc_value_function_call(
        document->second.deliver.get(), JSC_TYPE_VALUE, listeners.get(), JSC_TYPE_VALUE,
        event.get(), JSC_TYPE_VALUE, payload.get(), G_TYPE_NONE));
    report_exception(context, "delivering an event");
  });
  return handled;
}

}  // namespace

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  guarded([&] {
    State* current = state();
    if (current == nullptr) return;
    GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
    // No script of the new document has run yet, so its origin is the engine's own.
    std::string origin;
    if (context != nullptr) {
      GObjectPtr<JSCValue> global(jsc_context_get_global_object(context.get()));
      GObjectPtr<JSCValue> origin_value(jsc_value_object_get_property(global.get(), "origin"));
      if (origin_value != nullptr && jsc_value_is_string(origin_value.get())) {
        GCharPtr text(jsc_value_to_string(origin_value.get()));
        if (text != nullptr) origin = text.get();
      }
    }
    // Every document of every page, before any of its scripts can start a request.
    note_document(page, frame, origin.empty() ? std::string("null") : origin);
    if (!webkit_frame_is_main_frame(frame)) return;
    const std::uint64_t page_id = webkit_web_page_get_id(page);
    // A new document: whatever the page's previous one was given is not its, and the calls that
    // one still had waiting here are not sent (their promises are gone with it).
    current->documents.erase(page_id);
    drop_held_calls(page_id);
    auto view = current->settings.views.find(page_id);
    if (view == current->settings.views.end() || context == nullptr) return;
    if (!admitted(view->second, origin)) return;
    GObjectPtr<JSCValue> deliver = install(context.get(), page_id, origin);
    if (deliver == nullptr) return;
    current->documents.insert_or_assign(
        page_id, Document{std::move(origin), std::move(context), std::move(deliver)});
  });
}

// A response that asks for a process of its own (Cross-Origin-Opener-Policy, say) moves a page
// to a new process under a new id, which the UI process learns only once the new document has
// committed. A process whose first page is not a registered one, while one view alone is
// registered, was started for that view: the page is taken as it, unless the UI process saw a
// plain window loading when the process started (the process may be that window's, moved for
// the same reason). Related windows that come later share their opener's process, so they are
// never taken; a call from a page taken wrongly would find no registered view in the UI process
// and be dropped.
void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  guarded([&] {
    State* current = state();
    if (current == nullptr) return;
    Views& views = current->settings.views;
    const std::uint64_t id = webkit_web_page_get_id(page);
    if (views.count(id) == 0 && !current->has_registered_page && views.size() == 1 &&
        current->settings.take_new_page) {
      Admission admission = views.begin()->second;
      views.emplace(id, std::move(admission));
    }
    if (views.count(id) != 0) current->has_registered_page = true;
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
  });
}

}  // namespace vostrel::shell::gtk::extension
