/*
 * Keeps one list of listeners under a mutex: application listeners carry a shared handler, while
 * page listeners carry a web view label, an origin and the page's handler number. listen and
 * listen_page append with rising ids, and unlisten and forget_webview erase in place, which keeps
 * the list sorted for contains. emit matches listeners under the lock but calls application
 * handlers only after releasing it, and hands the matched page listeners back to the caller.
 * by_document then groups those per document, all sharing one payload text.
 */
#include "shell/events.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace vostrel::shell {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

EventId EventRegistry::listen(std::string event, EventHandler handler) {
  std::lock_guard lock(mutex_);
  EventId id = next_id_++;
  listeners_.push_back(
      {id, std::move(event), {}, {}, 0, std::make_shared<EventHandler>(std::move(handler))});
  return id;
}

EventId EventRegistry::listen_page(std::string event, std::string webview_label, std::string origin,
                                   std::int64_t handler) {
  std::lock_guard lock(mutex_);
  EventId id = next_id_++;
  listeners_.push_back(
      {id, std::move(event), std::move(webview_label), std::move(origin), handler, nullptr});
  return id;
}

void EventRegistry::unlisten(EventId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void EventRegistry::forget_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  // Only page listeners, those with no handler, are erased, so application listeners stay even
  // when the label given is empty, which matches their empty label.
  std::erase_if(listeners_,
                [&](const Listener& l) { return !l.handler && l.webview_label == webview_label; });
}

std::vector<PageDelivery> EventRegistry::emit(const std::string& event,
                                              const nlohmann::json& payload,
                                              const std::optional<std::string>& webview_label) {
  // Copies of the handler pointers are taken so handlers run outside the lock, and a handler that
  // unlistens itself mid-call stays alive.
  std::vector<std::pair<EventId, std::shared_ptr<EventHandler>>> own;
  std::vector<PageDelivery> pages;
  {
    std::lock_guard lock(mutex_);
    for (const auto& l : listeners_) {
      if (l.event != event) continue;
      if (l.handler) {
        // A targeted emission never reaches application listeners.
        if (!webview_label) own.emplace_back(l.id, l.handler);
      } else if (!webview_label || *webview_label == l.webview_label) {
        pages.push_back({l.webview_label, l.origin, l.id, l.page_handler});
      }
    }
  }
  // One record for every application listener: its payload is copied once, whatever their count.
  Event heard{event, 0, own.empty() ? nlohmann::json() : payload};
  for (const auto& [id, handler] : own) {
    heard.id = id;
    (*handler)(heard);
  }
  return pages;
}

bool EventRegistry::contains(EventId id) const {
  std::lock_guard lock(mutex_);
  // Listeners are appended with rising ids and erased in place, so they stay sorted by id.
  auto found = std::lower_bound(listeners_.begin(), listeners_.end(), id,
                                [](const Listener& l, EventId wanted) { return l.id < wanted; });
  return found != listeners_.end() && found->id == id;
}

std::vector<DocumentEvent> by_document(const std::vector<PageDelivery>& deliveries,
                                       const std::string& name,
                                       std::shared_ptr<const std::string> payload) {
  std::vector<DocumentEvent> documents;
  std::map<std::pair<std::string_view, std::string_view>, std::size_t> index;
  for (const auto& delivery : deliveries) {
    // Keys view the deliveries' own strings, which outlive the map, and the value is the
    // document's index. For deliveries (A,o),(B,o),(A,o), A gets listeners 1 and 3 and B gets 2.
    auto [slot, added] =
        index.try_emplace({delivery.webview_label, delivery.origin}, documents.size());
    if (added) documents.push_back({delivery.webview_label, delivery.origin, name, {}, payload});
    documents[slot->second].listeners.push_back({delivery.handler, delivery.id});
  }
  return documents;
}

std::size_t EventRegistry::size() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

}  // namespace vostrel::shell
