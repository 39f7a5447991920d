#include "shell/gtk/page_events.h"

#include <memory>
#include <string>

#include "shell/gtk/page_channel.h"

namespace vostrel::shell::gtk {
namespace {

using SharedText = std::shared_ptr<const std::string>;

// The listeners as a JSON array of [handler, listener id] pairs.
std::string listeners_text(const DocumentEvent& event) {
  std::string text = "[";
  for (const auto& listener : event.listeners) {
    if (text.size() > 1) text += ',';
    text += '[' + std::to_string(listener.handler) + ',' + std::to_string(listener.id) + ']';
  }
  text += ']';
  return text;
}

// A GVariant string over the shared text itself, holding it until GLib lets go.
GVariant* shared_string(const SharedText& text) {
  auto* held = new SharedText(text);
  // The text's terminating NUL is part of a GVariant string's serialised form.
  return g_variant_new_from_data(G_VARIANT_TYPE_STRING, (*held)->c_str(), (*held)->size() + 1,
                                 FALSE, [](gpointer data) { delete static_cast<SharedText*>(data); },
                                 held);
}

}  // namespace

void send_page_event(WebKitWebView* view, const DocumentEvent& event) {
  static const auto empty = std::make_shared<const std::string>("null");
  const SharedText& payload = event.payload != nullptr ? event.payload : empty;
  GVariant* parts[] = {g_variant_new_string(event.origin.c_str()),
                       g_variant_new_string(event.name.c_str()),
                       g_variant_new_string(listeners_text(event).c_str()),
                       shared_string(payload)};
  GVariant* parameters = g_variant_new_tuple(parts, G_N_ELEMENTS(parts));
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(channel::kEventMessage, parameters), nullptr, nullptr, nullptr);
}

}  // namespace vostrel::shell::gtk
