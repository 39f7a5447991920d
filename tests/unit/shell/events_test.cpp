// The event registry: who hears an emission, and forgetting a web view's listeners.
#include "shell/events.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vostrel::shell {
namespace {

TEST(EventRegistry, EmissionReachesListenersOfThatEventOnly) {
  EventRegistry events;
  std::vector<Event> heard;
  events.listen("deep-link://new-url", [&](const Event& e) { heard.push_back(e); });
  events.listen("other", [&](const Event& e) { heard.push_back(e); });
  EventId page = events.listen_page("deep-link://new-url", "main", "vostrel-app://localhost", 7);
  events.listen_page("other", "main", "vostrel-app://localhost", 8);

  auto pages = events.emit("deep-link://new-url", nlohmann::json::array({"vostrel://x"}));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].name, "deep-link://new-url");
  EXPECT_EQ(heard[0].payload, nlohmann::json::array({"vostrel://x"}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].webview_label, "main");
  EXPECT_EQ(pages[0].handler, 7);
  EXPECT_EQ(pages[0].id, page);
}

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
