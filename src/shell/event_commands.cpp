// The event family's commands, and how one emission reaches the pages that listen: one message
// for each listening document, naming every handler it holds, all of them sharing one payload.
#include "shell/event_commands.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/command_arguments.h"
#include "shell/app_core.h"
#include "shell/events.h"
#include "shell/ipc.h"
#include "shell/texts.h"
#include "web/json_read.h"

namespace vostrel::shell {
namespace {

// Why the family refuses an argument.
constexpr std::string_view kExpectInteger = "expected an integer";
constexpr std::string_view kExpectLabel = "expected a label";

bool handle_event_command(context::InvokedCommand& call, const CallSite& site,
                          EventRegistry& events) {
  std::string_view name = call.name();
  if (name != "listen" && name != "unlisten" && name != "emit" && name != "emit_to") return false;
  if (!context::read_arguments(call)) return true;
  std::string command(call.key());
  context::CallAnswer answer = std::move(call.answer);
  const nlohmann::json* args = std::get_if<nlohmann::json>(&call.arguments);
  auto fail = [&](std::string text) { answer.reject(std::move(text)); };
  auto integer = [&](const char* key) -> std::optional<std::int64_t> {
    if (args == nullptr || !args->is_object()) return std::nullopt;
    auto it = args->find(key);
    if (it == args->end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
  };
  // The payload where the arguments hold it: an emission copies it no further than it must.
  static const nlohmann::json kNoPayload = nullptr;
  auto payload = [&]() -> const nlohmann::json& {
    if (args == nullptr || !args->is_object()) return kNoPayload;
    auto it = args->find("payload");
    return it == args->end() ? kNoPayload : *it;
  };

  auto event = context::read_text_argument(call.arguments, command, "event");
  if (!event.ok()) return fail(event.error()), true;
  if (!is_valid_event_name(*event)) {
    return fail(kInvalidEventName), true;
  }
  if (name == "listen") {
    auto handler = integer("handler");
    if (!handler) return fail(context::invalid_args_text("handler", name, kExpectInteger)), true;
    answer.resolve(
        events.listen_page(std::move(*event), site.webview_label, site.origin, *handler));
  } else if (name == "unlisten") {
    auto id = integer("eventId");
    if (!id) return fail(context::invalid_args_text("eventId", name, kExpectInteger)), true;
    events.unlisten(static_cast<EventId>(*id));
    answer.resolve(nullptr);
  } else if (name == "emit") {
    auto done = site.app.emit(*event, payload());
    if (!done.ok()) return fail(done.error()), true;
    answer.resolve(nullptr);
  } else {
    std::optional<std::string> target;
    if (args != nullptr && args->is_object()) {
      auto it = args->find("target");
      if (it != args->end() && it->is_string()) target = it->get<std::string>();
      if (it != args->end() && it->is_object() && it->contains("label") &&
          (*it)["label"].is_string()) {
        target = (*it)["label"].get<std::string>();
      }
    }
    if (!target) return fail(context::invalid_args_text("target", name, kExpectLabel)), true;
    auto done = site.app.emit_to(*target, *event, payload());
    if (!done.ok()) return fail(done.error()), true;
    answer.resolve(nullptr);
  }
  return true;
}

}  // namespace

Plugin event_family(EventRegistry& events) {
  Plugin family;
  family.name = "event";
  family.on_command = [&events](context::InvokedCommand& call, const CallSite& site) {
    return handle_event_command(call, site, events);
  };
  return family;
}

void AppCore::deliver_to_pages(const std::vector<PageDelivery>& deliveries,
                               const std::string& event, std::string payload_text) {
  if (deliveries.empty()) return;
  // Written once: every document's message refers to the same text.
  auto payload = std::make_shared<const std::string>(std::move(payload_text));
  post_to_main([self = weak_from_this(),
                documents = by_document(deliveries, event, std::move(payload))]() mutable {
    auto core = self.lock();
    if (!core || core->backend_ == nullptr) return;
    // A listener forgotten meanwhile belonged to a document that has gone: the view now shows
    // another one, whose handlers may bear the same numbers. A delivery still on its way when
    // the document changes reaches only a document of the listener's origin that got the
    // internal object.
    for (auto& document : documents) {
      std::erase_if(document.listeners,
                    [&](const PageListener& l) { return !core->events_.contains(l.id); });
      if (!document.listeners.empty()) (void)core->backend_->send_event(document);
    }
  });
}

Result<void> AppHandle::emit(const std::string& event, const nlohmann::json& payload) const {
  if (!is_valid_event_name(event)) {
    return err(kInvalidEventName);
  }
  auto deliveries = core_->events().emit(event, payload);
  if (!deliveries.empty()) core_->deliver_to_pages(deliveries, event, to_json_text(payload));
  return {};
}

Result<void> AppHandle::emit_json_text(const std::string& event,
                                       const std::string& payload_text) const {
  if (!is_valid_event_name(event)) {
    return err(kInvalidEventName);
  }
  nlohmann::json payload = nlohmann::json::parse(payload_text, nullptr, false);
  if (payload.is_discarded()) return err("the event payload is not valid JSON");
  auto deliveries = core_->events().emit(event, payload);
  // The pages get the text as given, so its keys keep their order.
  if (!deliveries.empty()) core_->deliver_to_pages(deliveries, event, payload_text);
  return {};
}

Result<void> AppHandle::emit_to(const std::string& webview_label, const std::string& event,
                                const nlohmann::json& payload) const {
  if (!is_valid_event_name(event)) {
    return err(kInvalidEventName);
  }
  auto deliveries = core_->events().emit(event, payload, webview_label);
  if (!deliveries.empty()) core_->deliver_to_pages(deliveries, event, to_json_text(payload));
  return {};
}

EventId AppHandle::listen_any(std::string event, EventHandler handler) const {
  return core_->events().listen(std::move(event), std::move(handler));
}
void AppHandle::unlisten(EventId id) const { core_->events().unlisten(id); }

}  // namespace vostrel::shell
