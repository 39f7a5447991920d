// The deep-link plug-in: which opened URLs are deep links, the current list, the event that
// carries later ones, and get_current through the gate.
#include "plugins/deep_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/app_configuration.h"
#include "lib/setup.h"
#include "shell/app_core.h"
#include "shell/app_test_support.h"
#include "shell/fake_app.h"
#include "shell/fake_backend.h"

namespace vostrel {
namespace {

using shell::testing::Answer;
using shell::testing::body;
using shell::testing::FakeApp;
using shell::testing::FakeBackend;
using shell::testing::make_context;
using shell::testing::service_origin;

// Table of opened URL lists against the one scheme "vostrel": the result keeps only URLs of that
// scheme, in serialised form, in their order. The "serialised form" case shows the scheme written
// in lower case, the ".." segment resolved and the host's case kept. One unreadable URL rejects
// the whole list.
TEST(DeepLinkUrls, OnlyValidUrlsOfTheSchemes) {
  const std::vector<std::string> schemes = {"vostrel"};
  struct Case {
    const char* name;
    std::vector<std::string> opened;
    // nullopt (the list was rejected) is a different result from an empty list (it was read but
    // held no deep links).
    std::optional<std::vector<std::string>> expected;
  };
  const std::vector<Case> cases = {
      {"one link",
       {"vostrel://localhost/fr/sso-callback?code=x"},
       std::vector<std::string>{"vostrel://localhost/fr/sso-callback?code=x"}},
      {"serialised form", {"VOSTREL://Host/a/../b"}, std::vector<std::string>{"vostrel://Host/b"}},
      {"other schemes are not deep links",
       {"file:///home/u/a.png", "vostrel://a", "https://example.com/"},
       std::vector<std::string>{"vostrel://a"}},
      {"none of ours", {"https://example.com/"}, std::vector<std::string>{}},
      {"a list with one unreadable URL is dropped", {"vostrel://a", "not a url"}, std::nullopt},
      {"empty", {}, std::vector<std::string>{}},
  };
  for (const auto& c : cases) {
    // Names the failing case in the failure output, since every case runs in the same test.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plugins::deep_link_urls(c.opened, schemes), c.expected);
  }
}

// The schemes are read from the "deep-link" entry of the configuration's plug-ins; without that
// entry there are no schemes, and the result is an empty list rather than an error.
TEST(DeepLinkSchemes, FromTheConfiguration) {
  context::ApplicationContext context = make_context();
  EXPECT_EQ(plugins::deep_link_schemes(context.configuration), std::vector<std::string>{"vostrel"});
  context.configuration.plugins.erase("deep-link");
  EXPECT_TRUE(plugins::deep_link_schemes(context.configuration).empty());
}

// Started with a link: it is the current list, get_current answers it, and a later launch's
// link reaches listeners as "deep-link://new-url" and becomes the current list.
TEST(DeepLinkPlugin, CurrentListAndLaterLinks) {
  FakeBackend fake;
  FakeApp application(fake);
  application.builder.plugin(plugins::deep_link_plugin());
  application.setup(lib::setup_app);
  const shell::AppHandle& app = application.app;
  std::optional<std::vector<std::string>> at_start, after;
  std::vector<nlohmann::json> heard;
  std::optional<Answer> current;
  // Runs once the loop is ready, after before_ready has delivered the start link, so the current
  // list already holds it here.
  fake.while_running = [&](FakeBackend& f, shell::BackendHost& host) {
    auto start = plugins::current_deep_links(app);
    ASSERT_TRUE(start.ok());
    at_start = start.value();
    // The listener is added after the start list was read, so it hears only the later launches,
    // not the start link.
    plugins::on_deep_links(app, [&](const shell::Event& event) { heard.push_back(event.payload); });
    host.on_open_urls({"vostrel://localhost/later", "file:///tmp/x"});
    // One unreadable URL drops the whole list: nothing is heard and the current list stays as it
    // was.
    host.on_open_urls({"vostrel://localhost/bad", "::not a url"});
    // No deep link at all: nothing is emitted and the current list is not replaced by an empty
    // one, which is why `after` still holds the earlier link.
    host.on_open_urls({"https://example.com/"});
    after = plugins::current_deep_links(app).value();
    // The call comes from the service's origin with the core's invoke key, so it passes through
    // the gate as a page's call would.
    const auto request = shell::testing::page_call(service_origin(), app.core().invoke_key(),
                                                   "plugin:deep-link|get_current", "{}");
    host.on_page_call(request.view(), [&](Answer a) { current = std::move(a); });
    // Drained before quitting, so the answer is already in `current` when run returns.
    f.drain();
    f.quit(0);
  };
  // URLs given before the loop is ready are those the application was started with.
  fake.before_ready = [](shell::BackendHost& host) {
    host.on_open_urls({"vostrel://localhost/fr/sso-callback/desktop?code=x"});
  };
  ASSERT_TRUE(application.run().ok());

  EXPECT_EQ(at_start,
            std::vector<std::string>{"vostrel://localhost/fr/sso-callback/desktop?code=x"});
  // The event payload is the list itself as a JSON array: here one array with one URL.
  EXPECT_EQ(heard,
            std::vector<nlohmann::json>{nlohmann::json::array({"vostrel://localhost/later"})});
  EXPECT_EQ(after, std::vector<std::string>{"vostrel://localhost/later"});
  ASSERT_TRUE(current.has_value());
  // get_current answers the page with the usual {"ok", "value"} envelope around the current list.
  EXPECT_EQ(body(*current),
            (nlohmann::json{{"ok", true}, {"value", {"vostrel://localhost/later"}}}));
}

// With no link delivered before ready, current_deep_links succeeds with nullopt rather than an
// empty list.
TEST(DeepLinkPlugin, NothingBeforeAnyLink) {
  FakeBackend fake;
  FakeApp application(fake);
  application.builder.plugin(plugins::deep_link_plugin());
  // The outer optional shows that setup ran; the inner one is the plug-in's answer.
  std::optional<std::optional<std::vector<std::string>>> current;
  application.setup([&](const shell::AppHandle& app) -> Result<void> {
    current = plugins::current_deep_links(app).value();
    // Ends the run from setup, so the loop does not wait for a link.
    app.exit(0);
    return {};
  });
  ASSERT_TRUE(application.run().ok());
  ASSERT_TRUE(current.has_value());
  EXPECT_FALSE(current->has_value());
}

}  // namespace
}  // namespace vostrel
