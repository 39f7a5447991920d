// Calls travel to the UI process as one user message each, carrying the origin bound to the
// calling document when it got the internal object, and the invoke key, which never enters the
// page's reach. A call is sent only while its document is the one its page shows: an internal
// object handed to another window calls nothing once its own document has been left.
#include "shell/gtk/web_extension/page_calls.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "shell/gtk/guarded.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/web_extension/script_errors.h"
#include "shell/gtk/web_extension/state.h"

namespace vostrel::shell::gtk::extension {
namespace {

// What one installed `send` calls with: its page, and the origin of its document.
struct Binding {
  std::uint64_t page_id;
  std::string origin;
};

// One call waiting for its answer.
struct Pending {
  GObjectPtr<JSCValue> resolve;
  GObjectPtr<JSCValue> reject;
  std::uint64_t page_id = 0;
  std::uint64_t bytes = 0;  // the call's name and payload
};

// A call held in this process until the page's calls in flight leave room for it.
struct Held {
  GObjectPtr<WebKitUserMessage> message;
  std::unique_ptr<Pending> pending;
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

std::map<std::uint64_t, PageCalls>& calls() {
  static auto* by_page = new std::map<std::uint64_t, PageCalls>();
  return *by_page;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data);

// Sends the page's held calls that fit beside those in flight, first come first.
void send_held(std::uint64_t page_id) {
  auto found = calls().find(page_id);
  if (found == calls().end() || state() == nullptr) return;
  PageCalls& page_calls = found->second;
  while (!page_calls.held.empty()) {
    Held& next = page_calls.held.front();
    if (page_calls.in_flight != 0 &&
        page_calls.in_flight + next.pending->bytes > kInFlightBytes) {
      return;
    }
    Held sending = std::move(next);
    page_calls.held.pop_front();
    WebKitWebPage* page = webkit_web_extension_get_page(state()->extension, page_id);
    if (page == nullptr) continue;  // the page went away: its promises stay pending
    page_calls.in_flight += sending.pending->bytes;
    webkit_web_page_send_message_to_view(page, sending.message.get(), nullptr, on_reply,
                                         sending.pending.release());
  }
}

void call_with(JSCValue* function, JSCValue* argument) {
  GObjectPtr<JSCValue> result(
      jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE));
  report_exception(jsc_value_get_context(function), "settling a call");
}

void settle(const Pending& pending, bool resolved, const char* json) {
  JSCContext* context = jsc_value_get_context(pending.resolve.get());
  GObjectPtr<JSCValue> value(jsc_value_new_from_json(context, json));
  if (value == nullptr) {
    report_exception(context, "reading an answer");
    value.reset(jsc_value_new_undefined(context));
  }
  call_with(resolved ? pending.resolve.get() : pending.reject.get(), value.get());
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  guarded([&] {
    calls()[pending->page_id].in_flight -= pending->bytes;
    send_held(pending->page_id);
    GError* failure = nullptr;
    GObjectPtr<WebKitUserMessage> reply(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &failure));
    GErrorPtr error(failure);
    // The view went away or did not take the call: the promise stays pending.
    if (reply == nullptr) return;
    GVariant* answer = webkit_user_message_get_parameters(reply.get());
    if (g_strcmp0(webkit_user_message_get_name(reply.get()), channel::kAnswerMessage) == 0 &&
        answer != nullptr && g_variant_is_of_type(answer, G_VARIANT_TYPE(channel::kAnswerType))) {
      gboolean resolved = FALSE;
      const gchar* json = nullptr;
      g_variant_get(answer, "(b&s)", &resolved, &json);
      settle(*pending, resolved, json);
    }
  });
}

// The UTF-8 bytes of a page's string, whole: NULs included, which jsc_value_to_string cuts at.
// A string that has no UTF-8 form (a lone surrogate, where the engine's conversion stops) gives
// nothing, so a name is never taken for a shorter one: its length in UTF-16 units must be what
// the page's string says.
std::optional<std::string> exact_text(JSCValue* value) {
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  std::string text(data != nullptr ? data : "", size);
  std::uint64_t units = 0;
  for (const char byte : text) {
    const auto unit = static_cast<unsigned char>(byte);
    if ((unit & 0xC0) != 0x80) units += unit >= 0xF0 ? 2 : 1;  // four-byte forms are pairs
  }
  GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
  const bool whole = length != nullptr && jsc_value_is_number(length.get()) &&
                     jsc_value_to_double(length.get()) == static_cast<double>(units);
  if (!whole) return std::nullopt;
  return text;
}

void reject_with(JSCValue* reject, const std::string& text) {
  GObjectPtr<JSCValue> value(jsc_value_new_string(jsc_value_get_context(reject), text.c_str()));
  call_with(reject, value.get());
}

// send(command, payload, resolve, reject): the native end of the internal object's invoke. The
// script hands it a string command, a JSON text or a Uint8Array, and the promise's functions.
void on_send(JSCValue* command, JSCValue* payload, JSCValue* resolve, JSCValue* reject,
             gpointer data) {
  guarded([&] {
    const auto* binding = static_cast<const Binding*>(data);
    State* current = state();
    if (current == nullptr || !jsc_value_is_function(resolve) || !jsc_value_is_function(reject) ||
        !jsc_value_is_string(command)) {
      return;
    }
    // Called from a document the page no longer shows: dropped, its promise stays pending.
    if (!is_current_document(binding->page_id, jsc_context_get_current())) return;
    std::optional<std::string> name = exact_text(command);
    if (!name) return reject_with(reject, channel::kCommandNotText);
    bool bytes = false;
    std::string text;
    const void* data_start = nullptr;
    gsize size = 0;
    if (jsc_value_is_string(payload)) {
      GCharPtr chars(jsc_value_to_string(payload));
      text = chars != nullptr ? chars.get() : "";
      data_start = text.data();
      size = text.size();
    } else if (jsc_value_is_typed_array(payload)) {
      bytes = true;
      gsize length = 0;
      data_start = jsc_value_typed_array_get_data(payload, &length);
      size = jsc_value_typed_array_get_size(payload);
    } else {
      return reject_with(reject, channel::kInvalidPayload);
    }
    // The name is bounded as the payload is: the UI process copies it into its refusals, so one
    // past the limit is refused here.
    const std::uint64_t limit = current->settings.max_payload;
    if (name->size() > limit) return reject_with(reject, current->settings.too_large);
    // A payload past the limit is not sent: the call goes without it, marked, and the UI process
    // answers it as the gate decides (the access refusal, or the limit's text for an admitted
    // call), holding nothing of its size.
    const bool too_large = size > limit;
    if (too_large) size = 0;

    GVariant* body =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, size == 0 ? "" : data_start, size, 1);
    GVariant* command_bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, name->data(), name->size(), 1);
    GVariant* parameters = g_variant_new("(ss@aybb@ay)", binding->origin.c_str(),
                                         current->settings.invoke_key.c_str(), command_bytes,
                                         bytes, too_large, body);
    GObjectPtr<WebKitUserMessage> message(WEBKIT_USER_MESSAGE(
        g_object_ref_sink(webkit_user_message_new(channel::kCallMessage, parameters))));
    auto pending = std::make_unique<Pending>();
    pending->resolve.reset(JSC_VALUE(g_object_ref(resolve)));
    pending->reject.reset(JSC_VALUE(g_object_ref(reject)));
    pending->page_id = binding->page_id;
    pending->bytes = name->size() + size;
    calls()[binding->page_id].held.push_back(Held{std::move(message), std::move(pending)});
    send_held(binding->page_id);
  });
}

}  // namespace

GObjectPtr<JSCValue> new_send_function(JSCContext* context, std::uint64_t page_id,
                                       std::string origin) {
  return GObjectPtr<JSCValue>(jsc_value_new_function(
      context, nullptr, G_CALLBACK(on_send), new Binding{page_id, std::move(origin)},
      [](gpointer binding) { delete static_cast<Binding*>(binding); }, G_TYPE_NONE, 4,
      JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
}

void drop_held_calls(std::uint64_t page_id) {
  auto found = calls().find(page_id);
  if (found != calls().end()) found->second.held.clear();
}

}  // namespace vostrel::shell::gtk::extension
