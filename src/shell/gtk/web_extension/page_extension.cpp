// The shell's web-process extension. It gives the internal object to the documents that a grant
// of the access table could admit, and only to them: main-frame documents of the registered web
// views whose origin the view's admission names, decided here from the document's real origin
// when its window object is created, before any of its scripts run. Calls travel to the UI
// process as one user message each, carrying the origin bound at that moment and the invoke
// key, which never enters the page's reach.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/guarded.h"
#include "shell/gtk/page_channel.h"
#include "web/origin_pattern.h"

namespace {

namespace channel = vostrel::shell::gtk::channel;
using vostrel::shell::gtk::guarded;

struct Admission {
  std::vector<std::string> local_origins;
  std::vector<vostrel::web::OriginPattern> remote_patterns;
};

// A main-frame document that got the internal object: the origin bound, its script context.
struct Document {
  std::string origin;
  JSCContext* context = nullptr;
  Document(std::string bound, JSCContext* script_context)
      : origin(std::move(bound)), context(JSC_CONTEXT(g_object_ref(script_context))) {}
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() { g_object_unref(context); }
};

struct Extension {
  WebKitWebExtension* extension = nullptr;
  std::string script;
  std::string invoke_key;
  std::uint64_t max_payload = 0;
  std::string too_large;
  std::map<std::uint64_t, Admission> views;
  // Per page: its current main-frame document, when that document got the internal object.
  std::map<std::uint64_t, Document> documents;
  // Whether a page of a registered view was created in this process.
  bool has_registered_page = false;
};

Extension* g_extension = nullptr;

constexpr char kNotText[] = "IPC command name is not well-formed text";

// What one installed internal object calls with: its page, and the origin of its document.
struct Binding {
  std::uint64_t page_id;
  std::string origin;
};

// One call waiting for its answer.
struct Pending {
  JSCValue* resolve;
  JSCValue* reject;
  std::uint64_t page_id;
  std::uint64_t bytes;  // the call's name and payload
  ~Pending() {
    g_object_unref(resolve);
    g_object_unref(reject);
  }
};

// A call held in this process until the page's calls in flight leave room for it.
struct Held {
  WebKitUserMessage* message;
  Pending* pending;
};

// The bytes of a page's calls that the UI process has not answered yet, at most: four calls of
// the largest size. The UI process reads each message it is sent as soon as it arrives, however
// far behind its main thread is, so a page that does not wait for its answers would otherwise
// make it hold every call at once (about 17 MiB each, 1 GiB for 64 at the limit). Past the
// bound, calls wait here, in the page's own process, and go out in order as answers come in.
constexpr std::uint64_t kInFlightBytes = std::uint64_t{64} << 20;

struct PageCalls {
  std::uint64_t in_flight = 0;
  std::deque<Held> held;
};

std::map<std::uint64_t, PageCalls> g_calls;

void on_reply(GObject* source, GAsyncResult* result, gpointer data);

void drop_held(std::uint64_t page_id) {
  auto found = g_calls.find(page_id);
  if (found == g_calls.end()) return;
  for (const Held& held : found->second.held) {
    g_object_unref(held.message);
    delete held.pending;
  }
  found->second.held.clear();
}

// Sends the page's held calls that fit beside those in flight, first come first.
void send_held(std::uint64_t page_id) {
  auto found = g_calls.find(page_id);
  if (found == g_calls.end()) return;
  PageCalls& calls = found->second;
  while (!calls.held.empty()) {
    Held next = calls.held.front();
    if (calls.in_flight != 0 && calls.in_flight + next.pending->bytes > kInFlightBytes) return;
    calls.held.pop_front();
    WebKitWebPage* page = webkit_web_extension_get_page(g_extension->extension, page_id);
    if (page == nullptr) {
      // The page went away: its promises stay pending.
      g_object_unref(next.message);
      delete next.pending;
      continue;
    }
    calls.in_flight += next.pending->bytes;
    webkit_web_page_send_message_to_view(page, next.message, nullptr, on_reply, next.pending);
    g_object_unref(next.message);
  }
}

std::string take_string(gchar* text) {
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

void read_views(GVariant* views, std::map<std::uint64_t, Admission>& into) {
  if (views == nullptr || !g_variant_is_of_type(views, G_VARIANT_TYPE(channel::kViewsType))) {
    return;
  }
  GVariantIter iter;
  g_variant_iter_init(&iter, views);
  guint64 page_id = 0;
  GVariantIter* locals = nullptr;
  GVariantIter* remotes = nullptr;
  while (g_variant_iter_next(&iter, "(tasas)", &page_id, &locals, &remotes)) {
    Admission admission;
    const gchar* text = nullptr;
    while (g_variant_iter_next(locals, "&s", &text)) admission.local_origins.emplace_back(text);
    while (g_variant_iter_next(remotes, "&s", &text)) {
      auto pattern = vostrel::web::parse_origin_pattern(text);
      if (pattern.ok()) admission.remote_patterns.push_back(std::move(pattern).value());
    }
    g_variant_iter_free(locals);
    g_variant_iter_free(remotes);
    into[page_id] = std::move(admission);
  }
}

bool admitted(const Admission& admission, const std::string& origin) {
  if (origin.empty() || origin == "null") return false;
  for (const auto& local : admission.local_origins) {
    if (origin == local) return true;
  }
  for (const auto& pattern : admission.remote_patterns) {
    if (vostrel::web::origin_pattern_matches_text(pattern, origin)) return true;
  }
  return false;
}

void settle(Pending& pending, bool resolved, const char* json) {
  JSCContext* context = jsc_value_get_context(pending.resolve);
  JSCValue* value = jsc_value_new_from_json(context, json);
  if (value == nullptr) {
    jsc_context_clear_exception(context);
    value = jsc_value_new_undefined(context);
  }
  JSCValue* result = jsc_value_function_call(resolved ? pending.resolve : pending.reject,
                                             JSC_TYPE_VALUE, value, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(value);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  guarded([&] {
    g_calls[pending->page_id].in_flight -= pending->bytes;
    send_held(pending->page_id);
    GError* error = nullptr;
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (reply == nullptr) {
      // The view went away or did not take the call: the promise stays pending.
      g_clear_error(&error);
      return;
    }
    GVariant* answer = webkit_user_message_get_parameters(reply);
    if (g_strcmp0(webkit_user_message_get_name(reply), channel::kAnswerMessage) == 0 &&
        answer != nullptr && g_variant_is_of_type(answer, G_VARIANT_TYPE(channel::kAnswerType))) {
      gboolean resolved = FALSE;
      const gchar* json = nullptr;
      g_variant_get(answer, "(b&s)", &resolved, &json);
      settle(*pending, resolved, json);
    }
    g_object_unref(reply);
  });
}

// The UTF-8 bytes of a page's string, whole: NULs included, which jsc_value_to_string cuts at.
// A string that has no UTF-8 form (a lone surrogate, where the engine's conversion stops) gives
// nothing, so a name is never taken for a shorter one: its length in UTF-16 units must be what
// the page's string says.
std::optional<std::string> exact_text(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const unsigned char*>(g_bytes_get_data(bytes, &size));
  std::string text(reinterpret_cast<const char*>(data), size);
  g_bytes_unref(bytes);
  std::uint64_t units = 0;
  for (const unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;  // four-byte forms are pairs
  }
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const bool whole = length != nullptr && jsc_value_is_number(length) &&
                     jsc_value_to_double(length) == static_cast<double>(units);
  if (length != nullptr) g_object_unref(length);
  if (!whole) return std::nullopt;
  return text;
}

void reject_with(JSCValue* reject, const std::string& text) {
  JSCContext* context = jsc_value_get_context(reject);
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  JSCValue* result = jsc_value_function_call(reject, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(value);
}

// send(command, payload, resolve, reject): the native end of the internal object's invoke. The
// script hands it a string command, a JSON text or a Uint8Array, and the promise's functions.
void on_send(JSCValue* command, JSCValue* payload, JSCValue* resolve, JSCValue* reject,
             gpointer data) {
  guarded([&] {
    auto* binding = static_cast<Binding*>(data);
    if (g_extension == nullptr || !jsc_value_is_function(resolve) ||
        !jsc_value_is_function(reject) || !jsc_value_is_string(command)) {
      return;
    }
    std::optional<std::string> name = exact_text(command);
    if (!name) return reject_with(reject, kNotText);
    bool bytes = false;
    std::string text;
    const void* data_start = nullptr;
    gsize size = 0;
    if (jsc_value_is_string(payload)) {
      text = take_string(jsc_value_to_string(payload));
      data_start = text.data();
      size = text.size();
    } else if (jsc_value_is_typed_array(payload)) {
      bytes = true;
      gsize length = 0;
      data_start = jsc_value_typed_array_get_data(payload, &length);
      size = jsc_value_typed_array_get_size(payload);
    } else {
      return reject_with(reject, "invalid IPC payload");
    }
    // The name is bounded as the payload is: the UI process copies it into its refusals.
    if (size > g_extension->max_payload || name->size() > g_extension->max_payload) {
      return reject_with(reject, g_extension->too_large);
    }

    WebKitWebPage* page = webkit_web_extension_get_page(g_extension->extension, binding->page_id);
    if (page == nullptr) return;
    GVariant* body =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, size == 0 ? "" : data_start, size, 1);
    GVariant* command_bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, name->data(), name->size(), 1);
    GVariant* parameters =
        g_variant_new("(ss@ayb@ay)", binding->origin.c_str(), g_extension->invoke_key.c_str(),
                      command_bytes, bytes, body);
    WebKitUserMessage* message = webkit_user_message_new(channel::kCallMessage, parameters);
    g_object_ref_sink(message);
    auto* pending = new Pending{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject)),
                                binding->page_id, name->size() + size};
    g_calls[binding->page_id].held.push_back(Held{message, pending});
    send_held(binding->page_id);
  });
}

void delete_binding(gpointer data) { delete static_cast<Binding*>(data); }

// Defines the internal object in the document of `context`; answers whether it did.
bool install(JSCContext* context, std::uint64_t page_id, std::string origin) {
  JSCValue* factory = jsc_context_evaluate(context, g_extension->script.c_str(),
                                           static_cast<gssize>(g_extension->script.size()));
  if (factory == nullptr || !jsc_value_is_function(factory)) {
    if (factory != nullptr) g_object_unref(factory);
    jsc_context_clear_exception(context);
    return false;
  }
  JSCValue* send =
      jsc_value_new_function(context, nullptr, G_CALLBACK(on_send),
                             new Binding{page_id, std::move(origin)}, delete_binding, G_TYPE_NONE,
                             4, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* result = jsc_value_function_call(factory, JSC_TYPE_VALUE, send, G_TYPE_NONE);
  const bool installed = result != nullptr && jsc_context_get_exception(context) == nullptr;
  if (result != nullptr) g_object_unref(result);
  jsc_context_clear_exception(context);
  g_object_unref(send);
  g_object_unref(factory);
  return installed;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  guarded([&] {
    if (g_extension == nullptr || !webkit_frame_is_main_frame(frame)) return;
    // A new document: whatever the page's previous one was given is not its, and the calls that
    // one still had waiting here are not sent (their promises are gone with it).
    g_extension->documents.erase(webkit_web_page_get_id(page));
    drop_held(webkit_web_page_get_id(page));
    auto view = g_extension->views.find(webkit_web_page_get_id(page));
    if (view == g_extension->views.end()) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (context == nullptr) return;
    // No script of the new document has run yet, so its origin is the engine's own.
    JSCValue* global = jsc_context_get_global_object(context);
    JSCValue* origin_value = jsc_value_object_get_property(global, "origin");
    std::string origin =
        jsc_value_is_string(origin_value) ? take_string(jsc_value_to_string(origin_value)) : "";
    g_object_unref(origin_value);
    g_object_unref(global);
    if (admitted(view->second, origin) && install(context, view->first, origin)) {
      g_extension->documents.try_emplace(view->first, std::move(origin), context);
    }
    g_object_unref(context);
  });
}

// An event from the view: run only in the document that got the internal object for the
// listener's origin. Events sent before the page moved on arrive after its next document
// exists; a document of another origin, or one without the internal object (a foreign page that
// defines one of its own), is never given them.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  gboolean handled = FALSE;
  guarded([&] {
    if (g_extension == nullptr ||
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
    const gchar* script = nullptr;
    g_variant_get(parameters, "(&s&s)", &origin, &script);
    auto document = g_extension->documents.find(webkit_web_page_get_id(page));
    if (document == g_extension->documents.end() || document->second.origin != origin) return;
    JSCContext* context = document->second.context;
    JSCValue* result = jsc_context_evaluate(context, script, -1);
    if (result != nullptr) g_object_unref(result);
    jsc_context_clear_exception(context);
  });
  return handled;
}

// A response that asks for a process of its own (Cross-Origin-Opener-Policy, say) moves a page
// to a new process under a new id, which the UI process learns only once the new document has
// committed. A process whose first page is not a registered one, while one view alone is
// registered, was started for that view: the page is taken as it. Related windows come later and
// share their opener's process, so they are never taken; a call from a page taken wrongly would
// find no registered view in the UI process and be dropped.
void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  guarded([&] {
    if (g_extension == nullptr) return;
    auto& views = g_extension->views;
    const std::uint64_t id = webkit_web_page_get_id(page);
    if (views.count(id) == 0 && !g_extension->has_registered_page && views.size() == 1) {
      Admission admission = views.begin()->second;
      views.emplace(id, std::move(admission));
    }
    if (views.count(id) != 0) g_extension->has_registered_page = true;
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
  });
}

gboolean on_extension_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  gboolean handled = FALSE;
  guarded([&] {
    if (g_strcmp0(webkit_user_message_get_name(message), channel::kViewsMessage) != 0) return;
    read_views(webkit_user_message_get_parameters(message), g_extension->views);
    handled = TRUE;
  });
  return handled;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  guarded([&] {
    auto* settings = const_cast<GVariant*>(user_data);
    if (settings == nullptr || !g_variant_is_of_type(settings, G_VARIANT_TYPE_VARDICT)) return;
    auto state = std::make_unique<Extension>();
    state->extension = extension;
    const gchar* text = nullptr;
    if (!g_variant_lookup(settings, channel::kScriptKey, "&s", &text)) return;
    state->script = text;
    if (!g_variant_lookup(settings, channel::kInvokeKeyKey, "&s", &text)) return;
    state->invoke_key = text;
    if (g_variant_lookup(settings, channel::kTooLargeKey, "&s", &text)) state->too_large = text;
    guint64 max_payload = 0;
    if (!g_variant_lookup(settings, channel::kMaxPayloadKey, "t", &max_payload)) return;
    state->max_payload = max_payload;
    GVariant* views =
        g_variant_lookup_value(settings, channel::kViewsKey, G_VARIANT_TYPE(channel::kViewsType));
    read_views(views, state->views);
    if (views != nullptr) g_variant_unref(views);

    g_extension = state.release();  // lives as long as the web process
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(on_extension_message), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  });
}
