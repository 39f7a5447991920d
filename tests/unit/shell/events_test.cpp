// The event registry: who hears an emission, and forgetting a web view's listeners.
#include "shell/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace vostrel::shell {
namespace {

// An application listener's callback runs inside emit, while a page listener is not called: emit
// returns a record of it with the web view label, the handler number given to listen_page (7 here)
// and its id, for the caller to deliver to the page.
TEST(EventRegistry, EmissionReachesListenersOfThatEventOnly) {
  EventRegistry events;
  std::vector<Event> heard;
  events.listen("deep-link://new-url", [&](const Event& e) { heard.push_back(e); });
  events.listen("other", [&](const Event& e) { heard.push_back(e); });
  EventId page = events.listen_page("deep-link://new-url", "main", "vostrel-app://localhost", 7);
  events.listen_page("other", "main", "vostrel-app://localhost", 8);

  // Only listeners of this exact name are reached, so handler 8 and the application listener of
  // "other" stay silent and one page record comes back.
  auto pages = events.emit("deep-link://new-url", nlohmann::json::array({"vostrel://x"}));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].name, "deep-link://new-url");
  EXPECT_EQ(heard[0].payload, nlohmann::json::array({"vostrel://x"}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].webview_label, "main");
  EXPECT_EQ(pages[0].handler, 7);
  EXPECT_EQ(pages[0].id, page);
}

// Naming a web view in emit limits the returned page records to that label and skips the
// application's listeners altogether, so own stays 0 and only handler 2 of "other" comes back.
TEST(EventRegistry, TargetedEmissionReachesThatWebViewOnly) {
  EventRegistry events;
  int own = 0;
  events.listen("e", [&](const Event&) { ++own; });
  events.listen_page("e", "main", "vostrel-app://localhost", 1);
  events.listen_page("e", "other", "vostrel-app://localhost", 2);
  auto pages = events.emit("e", nullptr, std::string("other"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].handler, 2);
  EXPECT_EQ(own, 0);
}

TEST(EventRegistry, UnlistenAndForgetWebView) {
  EventRegistry events;
  int own = 0;
  EventId app = events.listen("e", [&](const Event&) { ++own; });
  EventId first = events.listen_page("e", "main", "vostrel-app://localhost", 1);
  events.listen_page("e", "main", "vostrel-app://localhost", 2);
  events.listen_page("e", "other", "vostrel-app://localhost", 3);
  // Removing one page listener by id leaves handlers 2 and 3, while the application listener is
  // called once more on each emit; forget_webview("main") then drops handler 2, leaving only
  // "other".
  events.unlisten(first);
  EXPECT_EQ(events.emit("e", nullptr).size(), 2u);
  events.forget_webview("main");
  auto pages = events.emit("e", nullptr);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].webview_label, "other");
  EXPECT_EQ(own, 2);  // forgetting a web view leaves the application's listeners
  events.unlisten(app);
  events.emit("e", nullptr);
  EXPECT_EQ(own, 2);
}

// The handler adds a second listener while emit is still running; calls staying at 1 shows that
// the new listener misses the emission already under way, yet size() counts it, giving 2.
TEST(EventRegistry, HandlerMayListenWhileBeingCalled) {
  EventRegistry events;
  int calls = 0;
  events.listen("e", [&](const Event&) {
    ++calls;
    events.listen("e", [&](const Event&) { ++calls; });  // no deadlock: the lock is not held
  });
  events.emit("e", nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(events.size(), 2u);
}

// One emission groups its page listeners by document (web view and origin), keeps their order,
// and every document refers to the same payload text.
TEST(EventRegistry, DeliveriesGroupByDocumentSharingOnePayload) {
  // Six page listeners on one event across two web views and two origins, plus one listener on
  // another event that must not appear in any group.
  EventRegistry events;
  const std::string service = "https://vostrel.example";
  const std::string local = "vostrel-app://localhost";
  std::vector<EventId> ids;
  const std::vector<std::tuple<std::string, std::string, std::int64_t>> listeners = {
      {"main", service, 1}, {"other", service, 2}, {"main", local, 3},
      {"main", service, 4}, {"other", service, 5}, {"main", service, 6},
  };
  for (const auto& [label, origin, handler] : listeners) {
    ids.push_back(events.listen_page("e", label, origin, handler));
  }
  events.listen_page("unheard", "main", service, 7);
  auto payload = std::make_shared<const std::string>(R"({"big":"payload"})");
  // by_document turns the flat emission into groups and attaches the shared payload text and the
  // event name to each.
  auto documents = by_document(events.emit("e", nullptr), "e", payload);

  struct Expected {
    std::string label, origin;
    std::vector<std::int64_t> handlers;
    std::vector<EventId> ids;
  };
  // Groups follow the order in which each document first appears: main/service with handler 1,
  // then other/service with 2, then main/local with 3. Later listeners join their group, so
  // main/service collects handlers 1, 4 and 6.
  const std::vector<Expected> expected = {
      {"main", service, {1, 4, 6}, {ids[0], ids[3], ids[5]}},
      {"other", service, {2, 5}, {ids[1], ids[4]}},
      {"main", local, {3}, {ids[2]}},
  };
  ASSERT_EQ(documents.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(documents[i].webview_label, expected[i].label);
    EXPECT_EQ(documents[i].origin, expected[i].origin);
    EXPECT_EQ(documents[i].name, "e");
    std::vector<std::int64_t> handlers;
    std::vector<EventId> listener_ids;
    for (const auto& listener : documents[i].listeners) {
      handlers.push_back(listener.handler);
      listener_ids.push_back(listener.id);
    }
    EXPECT_EQ(handlers, expected[i].handlers);
    EXPECT_EQ(listener_ids, expected[i].ids);
    // The comparison is on the pointer, not the text: every group must hold the same shared
    // payload object.
    EXPECT_EQ(documents[i].payload.get(), payload.get()) << "one text for every document";
  }
  // An emission that reached nobody gives no documents.
  EXPECT_TRUE(by_document({}, "e", payload).empty());
}

// Whether a listener is still registered, after others around it went.
TEST(EventRegistry, ContainsAfterUnlistenAndForget) {
  EventRegistry events;
  std::vector<EventId> ids;
  // Even i adds a page listener (main for 0 and 2, other for 4) and odd i an application listener,
  // so ids alternate between the two kinds.
  for (int i = 0; i < 6; ++i) {
    ids.push_back(i % 2 == 0 ? events.listen_page("e", i < 3 ? "main" : "other", "o", i)
                             : events.listen("e", [](const Event&) {}));
  }
  events.unlisten(ids[1]);
  events.forget_webview("main");  // ids[0], ids[2]
  const std::vector<bool> expected = {false, false, false, true, true, true};
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(events.contains(ids[i]), expected[i]) << i;
  // Neither 0 nor an id past the last one issued counts as registered.
  EXPECT_FALSE(events.contains(0));
  EXPECT_FALSE(events.contains(ids.back() + 1));
}

// Application listeners get one record each call, with their own id, the payload as emitted.
TEST(EventRegistry, ApplicationListenersHearTheirOwnIds) {
  EventRegistry events;
  std::vector<std::pair<EventId, nlohmann::json>> heard;
  // Each application listener gets its own Event, whose id is that listener's id. The records
  // arrive in the order the listeners were registered.
  EventId first = events.listen("e", [&](const Event& e) { heard.emplace_back(e.id, e.payload); });
  EventId second = events.listen("e", [&](const Event& e) { heard.emplace_back(e.id, e.payload); });
  events.emit("e", nlohmann::json{{"n", 1}});
  const std::vector<std::pair<EventId, nlohmann::json>> expected = {
      {first, nlohmann::json{{"n", 1}}}, {second, nlohmann::json{{"n", 1}}}};
  EXPECT_EQ(heard, expected);
}

// The cases show letters of either case, digits, hyphen, underscore, colon and slash accepted; an
// empty name, a space, a dot and a non-ASCII letter are rejected.
TEST(EventNames, AllowedCharacters) {
  EXPECT_TRUE(is_valid_event_name("vostrel-desktop-update"));
  EXPECT_TRUE(is_valid_event_name("deep-link://new-url"));
  EXPECT_TRUE(is_valid_event_name("a_b:C/9"));
  EXPECT_FALSE(is_valid_event_name(""));
  EXPECT_FALSE(is_valid_event_name("a b"));
  EXPECT_FALSE(is_valid_event_name("a.b"));
  EXPECT_FALSE(is_valid_event_name("é"));
}

}  // namespace
}  // namespace vostrel::shell
