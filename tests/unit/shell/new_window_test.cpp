// What the shell answers when a page asks to load a document or open a window: the window's own
// hooks, then the plug-ins', on a fake backend acting as the engine; and where an allowed plain
// window goes.
#include "shell/new_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/app_configuration.h"
#include "shell/app.h"
#include "shell/app_test_support.h"
#include "shell/fake_backend.h"
#include "shell/window.h"

namespace vostrel::shell {
namespace {

using testing::FakeBackend;
using testing::forward_to;
using testing::make_context;

// The opener's frame is at (100, 50) and 1024x768 in size; its view has the same size.
constexpr Rect kOpener{{100, 50}, {1024, 768}};
constexpr Size kOpenerView{1024, 768};

TEST(NewWindowPlacement, FollowsThePagesFeaturesOrCoversTheOpener) {
  struct Case {
    const char* name;
    Rect requested;
    std::optional<Rect> opener;
    Rect expected;
  };
  // A request of exactly the opener view's size at (0, 0) counts as no features and takes the
  // opener's whole frame, position included. A zero height takes the opener's 768. With no opener,
  // an empty request falls back to 800x600, and a view-sized request is kept as asked.
  const Case cases[] = {
      {"no features: the opener view's own rectangle", {{0, 0}, kOpenerView}, kOpener, kOpener},
      {"features: the page's rectangle", {{10, 20}, {300, 200}}, kOpener, {{10, 20}, {300, 200}}},
      {"the opener's size at another place", {{5, 0}, kOpenerView}, kOpener, {{5, 0}, kOpenerView}},
      {"a width alone keeps the opener's height",
       {{0, 0}, {300, 0}},
       kOpener,
       {{0, 0}, {300, 768}}},
      {"nothing asked, no opener left", {{0, 0}, {0, 0}}, std::nullopt, {{0, 0}, {800, 600}}},
      {"the opener's old size, no opener left",
       {{0, 0}, kOpenerView},
       std::nullopt,
       {{0, 0}, kOpenerView}},
  };
  for (const auto& c : cases) {
    NewWindowGeometry geometry;
    geometry.requested = c.requested;
    geometry.opener_window = c.opener;
    // The view size is only known while an opener exists; otherwise it stays an empty Size.
    geometry.opener_view = c.opener ? kOpenerView : Size{};
    EXPECT_EQ(place_new_window(geometry).frame, c.expected) << c.name;
  }
  // A default geometry with resizable turned off must keep it off in the placement.
  NewWindowGeometry fixed;
  fixed.resizable = false;
  EXPECT_FALSE(place_new_window(fixed).resizable);
}

// One window "main" built in the setup hook with the given hooks, and a plug-in whose navigation
// hook cancels what it is told to.
struct Decisions {
  // The backend stands in for the engine; the two lists record the URLs each hook was asked about,
  // in order.
  FakeBackend fake;
  std::vector<std::string> window_asked, plugin_asked;
  // This is the only URL the plug-in refuses; it is compared with href(), so it is written in
  // parsed form, with the trailing slash.
  std::string plugin_cancels = "https://plugin-cancels.example/";

  // The plug-in is registered before setup. Setup builds the first configured window and attaches
  // only the hooks that are set, and it returns the build's result so that a failed build fails
  // run().
  Builder builder(WindowHooks hooks) {
    Builder built;
    Plugin plugin;
    plugin.name = "watcher";
    // The plug-in's hook records every URL that reaches it and returns true to allow, false only
    // for plugin_cancels.
    plugin.on_navigation = [this](const web::Url& url) {
      plugin_asked.push_back(url.href());
      return url.href() != plugin_cancels;
    };
    built.plugin(std::move(plugin));
    built.setup([hooks](const AppHandle& app) -> Result<void> {
      auto window = WebviewWindowBuilder::from_config(app, app.config().app.windows.front());
      if (!window.ok()) return err(window.error());
      if (hooks.navigation) window->on_navigation(hooks.navigation);
      if (hooks.new_window) window->on_new_window(hooks.new_window);
      if (hooks.foreign_navigation) window->on_foreign_navigation(hooks.foreign_navigation);
      if (hooks.foreign_new_window) window->on_foreign_new_window(hooks.foreign_new_window);
      return window->build();
    });
    return built;
  }
};

TEST(WindowDecisions, TheWindowsHookFirstThenThePlugins) {
  Decisions d;
  WindowHooks hooks;
  hooks.navigation = [&](const web::Url& url) {
    d.window_asked.push_back(url.href());
    return url.host() != "window-cancels.example";
  };
  // The fake calls this with its host while the app runs; the window built in setup is its only
  // window. quit(0) ends run().
  d.fake.while_running = [&](FakeBackend& fake, BackendHost& host) {
    const std::string label = fake.windows.begin()->first;
    EXPECT_TRUE(host.on_navigation(label, "HTTPS://Allowed.example"));
    EXPECT_FALSE(host.on_navigation(label, "https://window-cancels.example/x"));
    EXPECT_FALSE(host.on_navigation(label, d.plugin_cancels));
    fake.quit(0);
  };
  ASSERT_TRUE(d.builder(hooks).run(make_context(), forward_to(d.fake)).ok());
  // The hooks get the parsed URL; a load the window cancelled never reaches the plug-ins.
  EXPECT_EQ(d.window_asked,
            (std::vector<std::string>{"https://allowed.example/",
                                      "https://window-cancels.example/x", d.plugin_cancels}));
  // The window-cancels URL is missing here: the window's refusal stopped it before the plug-in.
  EXPECT_EQ(d.plugin_asked,
            (std::vector<std::string>{"https://allowed.example/", d.plugin_cancels}));
}

// A foreign frame's navigation goes to the window's foreign hook when it has one, to its own
// hook otherwise, then to the plug-ins like any other.
TEST(WindowDecisions, ForeignFramesAskTheForeignHookWhenThereIsOne) {
  struct Case {
    bool foreign_hook;
    std::vector<std::string> window_asked, foreign_asked;
  };
  const std::string cancelled = "https://window-cancels.example/x";
  // With a foreign hook the window's own navigation hook hears nothing; without one, the own hook
  // takes the foreign navigations.
  for (const Case& c : {Case{true, {}, {"https://allowed.example/", cancelled}},
                        Case{false, {"https://allowed.example/", cancelled}, {}}}) {
    Decisions d;
    std::vector<std::string> foreign_asked;
    WindowHooks hooks;
    hooks.navigation = [&](const web::Url& url) {
      d.window_asked.push_back(url.href());
      return url.host() != "window-cancels.example";
    };
    if (c.foreign_hook) {
      hooks.foreign_navigation = [&](const web::Url& url) {
        foreign_asked.push_back(url.href());
        return url.host() != "window-cancels.example";
      };
    }
    d.fake.while_running = [&](FakeBackend& fake, BackendHost& host) {
      const std::string label = fake.windows.begin()->first;
      EXPECT_TRUE(host.on_foreign_navigation(label, "HTTPS://Allowed.example"));
      EXPECT_FALSE(host.on_foreign_navigation(label, cancelled));
      EXPECT_FALSE(host.on_foreign_navigation(label, d.plugin_cancels));
      // The unclosed IPv6 bracket does not parse, and it is let through without reaching any hook;
      // no expected list holds it.
      EXPECT_TRUE(host.on_foreign_navigation(label, "http://[::1"));  // does not parse
      fake.quit(0);
    };
    ASSERT_TRUE(d.builder(hooks).run(make_context(), forward_to(d.fake)).ok());
    // plugin_cancels passes the window-side hook, whose host test does not refuse it, so it is
    // added to whichever hook was asked.
    std::vector<std::string> window_asked = c.window_asked, foreign = c.foreign_asked;
    (c.foreign_hook ? foreign : window_asked).push_back(d.plugin_cancels);
    EXPECT_EQ(d.window_asked, window_asked) << c.foreign_hook;
    EXPECT_EQ(foreign_asked, foreign) << c.foreign_hook;
    // The plug-in hears the same URLs in both cases; the window-side refusal keeps the cancelled
    // one from it.
    EXPECT_EQ(d.plugin_asked,
              (std::vector<std::string>{"https://allowed.example/", d.plugin_cancels}));
  }
}

TEST(WindowDecisions, NewWindowsOnlyWhereTheWindowsHookAllows) {
  // Without a new-window hook every request is refused.
  for (bool with_hook : {false, true}) {
    Decisions d;
    WindowHooks hooks;
    if (with_hook) {
      hooks.new_window = [&](const web::Url& url) {
        d.window_asked.push_back(url.href());
        return url.host() == "allowed.example";
      };
    }
    d.fake.while_running = [&](FakeBackend& fake, BackendHost& host) {
      const std::string label = fake.windows.begin()->first;
      EXPECT_EQ(host.on_new_window(label, "https://allowed.example/a"), with_hook);
      EXPECT_FALSE(host.on_new_window(label, "https://other.example/"));
      // Text that does not parse is refused before any hook is asked; window_asked never holds it.
      EXPECT_FALSE(host.on_new_window(label, "not a url"));
      // After the window is destroyed, requests for its label are refused, and the hook is not
      // asked again: window_asked keeps two entries.
      host.on_window_destroyed(label);
      // The window's hooks went with it.
      EXPECT_FALSE(host.on_new_window(label, "https://allowed.example/a"));
    };
    ASSERT_TRUE(d.builder(hooks).run(make_context(), forward_to(d.fake)).ok());
    if (with_hook) {
      EXPECT_EQ(d.window_asked,
                (std::vector<std::string>{"https://allowed.example/a", "https://other.example/"}));
    }
  }
}

// A new window asked for by a document no grant admits goes to the window's foreign hook when it
// has one, to its own new-window hook otherwise; with neither it is refused.
TEST(WindowDecisions, ForeignNewWindowsAskTheForeignHookWhenThereIsOne) {
  struct Case {
    const char* name;
    bool own_hook, foreign_hook;
    std::vector<std::string> own_asked, foreign_asked;
    bool allowed;
  };
  // The foreign hook is preferred when present. With only the own hook, that hook answers. With
  // neither hook, the request is refused.
  const Case cases[] = {
      {"foreign hook", true, true, {}, {"https://allowed.example/a"}, true},
      {"own hook only", true, false, {"https://allowed.example/a"}, {}, true},
      {"no hook", false, false, {}, {}, false},
  };
  for (const Case& c : cases) {
    Decisions d;
    std::vector<std::string> foreign_asked;
    WindowHooks hooks;
    if (c.own_hook) {
      hooks.new_window = [&](const web::Url& url) {
        d.window_asked.push_back(url.href());
        return true;
      };
    }
    if (c.foreign_hook) {
      hooks.foreign_new_window = [&](const web::Url& url) {
        foreign_asked.push_back(url.href());
        return true;
      };
    }
    d.fake.while_running = [&](FakeBackend& fake, BackendHost& host) {
      const std::string label = fake.windows.begin()->first;
      // Both hooks here allow everything, so the outcome depends only on which hooks exist.
      EXPECT_EQ(host.on_foreign_new_window(label, "https://allowed.example/a"), c.allowed)
          << c.name;
      EXPECT_FALSE(host.on_foreign_new_window(label, "not a url")) << c.name;
      // An unknown window label is refused in every case, and no hook records it.
      EXPECT_FALSE(host.on_foreign_new_window("no such window", "https://allowed.example/a"))
          << c.name;
      fake.quit(0);
    };
    ASSERT_TRUE(d.builder(hooks).run(make_context(), forward_to(d.fake)).ok());
    EXPECT_EQ(d.window_asked, c.own_asked) << c.name;
    EXPECT_EQ(foreign_asked, c.foreign_asked) << c.name;
  }
}

}  // namespace
}  // namespace vostrel::shell
