// Application events: named events with a JSON payload, heard by listeners in pages (by web
// view label and the page's own handler number) and by the application's own listeners.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel::shell {

using EventId = std::uint32_t;

struct Event {
  std::string name;
  EventId id = 0;
  nlohmann::json payload;
};

using EventHandler = std::function<void(const Event&)>;

// One page listener that an emission reaches.
struct PageDelivery {
  std::string webview_label;
  std::string origin;  // of the document that listens
  EventId id = 0;
  std::int64_t handler = 0;  // the page's own number for its handler
};

// One listener of a document: the page's number for its handler, and the listener's id.
struct PageListener {
  std::int64_t handler = 0;
  EventId id = 0;
};

// One emission for one listening document: every listener it holds for the event, and the
// payload's JSON text, which every document's delivery shares.
struct DocumentEvent {
  std::string webview_label;
  std::string origin;  // of the document that listens
  std::string name;
  std::vector<PageListener> listeners;
  std::shared_ptr<const std::string> payload;
};

// The deliveries of one emission grouped by listening document (web view and origin), in the
// order of each document's first listener; listeners keep their order within a document.
std::vector<DocumentEvent> by_document(const std::vector<PageDelivery>& deliveries,
                                       const std::string& name,
                                       std::shared_ptr<const std::string> payload);

// Names of events: non-empty, letters, digits, '-', '/', ':' and '_' only.
bool is_valid_event_name(std::string_view name);

// Thread-safe. Handlers are never called while the registry's lock is held.
class EventRegistry {
 public:
  EventId listen(std::string event, EventHandler handler);
  // A listener of the document of `origin` in the web view `webview_label`.
  EventId listen_page(std::string event, std::string webview_label, std::string origin,
                      std::int64_t handler);
  void unlisten(EventId id);
  // Drops every listener of a web view (its document went away).
  void forget_webview(std::string_view webview_label);

  // Calls the application listeners of `event` (untargeted emissions only) and answers the page
  // listeners it reaches:
  // all of them, or those of `webview_label` only when given.
  std::vector<PageDelivery> emit(const std::string& event, const nlohmann::json& payload,
                                 const std::optional<std::string>& webview_label = std::nullopt);

  // Whether the listener `id` is still registered. Logarithmic in the number of listeners.
  bool contains(EventId id) const;

  std::size_t size() const;

 private:
  struct Listener {
    EventId id;
    std::string event;
    std::string webview_label;  // empty for an application listener
    std::string origin;         // of the listening document
    std::int64_t page_handler = 0;
    std::shared_ptr<EventHandler> handler;
  };
  mutable std::mutex mutex_;
  EventId next_id_ = 1;
  std::vector<Listener> listeners_;
};

}  // namespace vostrel::shell
