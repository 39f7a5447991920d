// The main window entry: its lookup by label and its JSON object.
#include "context/window_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/app_configuration.h"
#include "context_test_support.h"
#include "web/url.h"

namespace vostrel::context {
namespace {

using nlohmann::json;

// Collects keys in iteration order; nlohmann::json objects are map-backed by default, so that
// order is sorted by key bytes.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Only the label and title differ from a default entry; the title tells entries with the same
// label apart.
WindowSettings window(const char* label, const char* title) {
  WindowSettings w;
  w.label = label;
  w.title = title;
  return w;
}

// Lookup compares whole labels exactly: case, surrounding spaces and prefixes all miss. With two
// "main" entries the first, titled "first", wins, and an empty list gives null.
TEST(WindowLookup, FindsTheFirstEntryWhoseLabelIsExactlyTheText) {
  const std::vector<WindowSettings> windows{window("main", "first"), window("other", "second"),
                                            window("main", "third")};
  struct Case {
    const char* label;
    const char* title;  // nullptr: no entry
  };
  const Case cases[] = {
      {"main", "first"},  {"other", "second"}, {"Main", nullptr}, {"main ", nullptr},
      {" main", nullptr}, {"MAIN", nullptr},   {"", nullptr},     {"mai", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.label + "\"");
    const WindowSettings* found = find_window(windows, c.label);
    if (c.title == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->title, c.title);
    }
  }
  EXPECT_EQ(find_window({}, "main"), nullptr);
}

TEST(MainWindowEntry, IsTheOneEntryOfTheBuiltInConfiguration) {
  ApplicationContext context = testing::built_in_context();
  const std::vector<WindowSettings>& windows = context.configuration.app.windows;
  ASSERT_EQ(windows.size(), 1u);
  const WindowSettings* main = find_window(windows, kMainWindowLabel);
  ASSERT_NE(main, nullptr);
  // The pointer addresses the element inside the vector, not a copy.
  EXPECT_EQ(main, &windows[0]);
  EXPECT_FALSE(main->create);
  EXPECT_TRUE(main->center);
  EXPECT_FALSE(main->drag_drop_enabled);
  EXPECT_EQ(main->width, 1320.0);
  EXPECT_EQ(main->height, 860.0);
  EXPECT_EQ(main->min_width, 960.0);
  EXPECT_EQ(main->min_height, 640.0);
  EXPECT_FALSE(main->max_width.has_value());
  EXPECT_FALSE(main->max_height.has_value());
  EXPECT_FALSE(main->user_agent.has_value());
  EXPECT_EQ(main->title, "Vostrel");
  ASSERT_TRUE(std::holds_alternative<AppPath>(main->url));
  // The window URL is an app path held without a leading "/".
  EXPECT_EQ(std::get<AppPath>(main->url).path.bytes, "index.html");
}

// The serialized entry has 39 keys in byte order. Unset optional values such as userAgent are left
// out rather than written as null, and sizes are written as doubles.
TEST(MainWindowEntry, JsonObjectHoldsThe39PresentKeysInByteOrder) {
  ApplicationContext context = testing::built_in_context();
  Result<json> form = window_json(context.configuration.app.windows[0]);
  ASSERT_TRUE(form.ok());
  const std::vector<std::string> expected{"acceptFirstMouse",
                                          "allowLinkPreview",
                                          "alwaysOnBottom",
                                          "alwaysOnTop",
                                          "browserExtensionsEnabled",
                                          "center",
                                          "closable",
                                          "contentProtected",
                                          "create",
                                          "decorations",
                                          "disableInputAccessoryView",
                                          "dragDropEnabled",
                                          "focus",
                                          "focusable",
                                          "fullscreen",
                                          "generalAutofillEnabled",
                                          "height",
                                          "hiddenTitle",
                                          "incognito",
                                          "javascriptDisabled",
                                          "label",
                                          "maximizable",
                                          "maximized",
                                          "minHeight",
                                          "minWidth",
                                          "minimizable",
                                          "resizable",
                                          "scrollBarStyle",
                                          "shadow",
                                          "skipTaskbar",
                                          "title",
                                          "titleBarStyle",
                                          "transparent",
                                          "url",
                                          "useHttpsScheme",
                                          "visible",
                                          "visibleOnAllWorkspaces",
                                          "width",
                                          "zoomHotkeysEnabled"};
  // Guards the expected list itself, so a dropped line in it cannot pass unnoticed.
  ASSERT_EQ(expected.size(), 39u);
  EXPECT_EQ(keys_of(form.value()), expected);
  EXPECT_FALSE(form.value().contains("userAgent"));

  struct Case {
    const char* key;
    const char* text;  // the value as JSON text
  };
  // Every present value, written out here rather than read from the configuration's sources.
  const Case cases[] = {
      {"acceptFirstMouse", "false"},
      {"allowLinkPreview", "true"},
      {"alwaysOnBottom", "false"},
      {"alwaysOnTop", "false"},
      {"browserExtensionsEnabled", "false"},
      {"center", "true"},
      {"closable", "true"},
      {"contentProtected", "false"},
      {"create", "false"},
      {"decorations", "true"},
      {"disableInputAccessoryView", "false"},
      {"dragDropEnabled", "false"},
      {"focus", "true"},
      {"focusable", "true"},
      {"fullscreen", "false"},
      {"generalAutofillEnabled", "true"},
      {"height", "860.0"},
      {"hiddenTitle", "false"},
      {"incognito", "false"},
      {"javascriptDisabled", "false"},
      {"label", "\"main\""},
      {"maximizable", "true"},
      {"maximized", "false"},
      {"minHeight", "640.0"},
      {"minWidth", "960.0"},
      {"minimizable", "true"},
      {"resizable", "true"},
      {"scrollBarStyle", "\"default\""},
      {"shadow", "true"},
      {"skipTaskbar", "false"},
      {"title", "\"Vostrel\""},
      {"titleBarStyle", "\"Visible\""},
      {"transparent", "false"},
      {"url", "\"index.html\""},
      {"useHttpsScheme", "false"},
      {"visible", "true"},
      {"visibleOnAllWorkspaces", "false"},
      {"width", "1320.0"},
      {"zoomHotkeysEnabled", "false"},
  };
  // Every expected key has exactly one expected value.
  ASSERT_EQ(std::size(cases), expected.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Comparing dump() text rather than values makes 860.0 differ from the integer 860, so the
    // number's type is checked too.
    EXPECT_EQ(form.value()[c.key].dump(), c.text);
  }
  // The entry in the configuration's form is the same object.
  Result<json> whole = configuration_json(context.configuration);
  ASSERT_TRUE(whole.ok());
  // The whole configuration's JSON must hold this same object as the only element of app.windows.
  EXPECT_EQ(whole.value()["app"]["windows"], json::array({form.value()}));
}

// A default entry with eight values changed must serialize to the same text as the built-in entry.
// Comparing dumped strings checks key order and number formatting as well, so any ninth difference
// fails.
TEST(MainWindowEntry, DepartsFromTheWindowDefaultsInEightValuesOnly) {
  WindowSettings expected;  // the window shell's defaults for an entry
  expected.create = false;
  expected.drag_drop_enabled = false;
  expected.center = true;
  expected.width = 1320.0;
  expected.height = 860.0;
  expected.min_width = 960.0;
  expected.min_height = 640.0;
  expected.title = "Vostrel";
  ApplicationContext context = testing::built_in_context();
  Result<json> built_in = window_json(context.configuration.app.windows[0]);
  Result<json> defaults = window_json(expected);
  ASSERT_TRUE(built_in.ok() && defaults.ok());
  // Equal text here means the built-in entry differs from the defaults in exactly the eight values
  // set above.
  EXPECT_EQ(built_in.value().dump(), defaults.value().dump());
}

// Each option, once set, is written in its own shape: sizes and positions as objects, the colour
// as a four-number array, the store identifier as an array, and URLs as strings.
TEST(WindowJson, OptionsThatAreSetAreWrittenInTheirOwnForms) {
  WindowSettings w;
  w.x = 10.0;
  w.user_agent = "Agent/1.0";
  w.theme = Theme("dark");
  w.prevent_overflow = OverflowMargin{.width = 4.0, .height = 2.0};
  w.traffic_light_position = LogicalPosition{.x = 12.0, .y = 8.0};
  w.background_color = Color{.red = 7, .green = 8, .blue = 13, .alpha = 255};
  w.background_throttling = BackgroundThrottling("suspend");
  w.devtools = true;
  // Three values are given and the remaining thirteen of the 16 bytes are zero, so the array still
  // has 16 elements.
  w.data_store_identifier = std::array<std::uint8_t, 16>{1, 2, 3};
  Result<web::Url> proxy = web::Url::parse("http://127.0.0.1:8080");
  ASSERT_TRUE(proxy.ok());
  w.proxy_url = proxy.value();
  Result<web::Url> page = web::Url::parse("https://example.com/start");
  ASSERT_TRUE(page.ok());
  w.url = page.value();

  Result<json> form = window_json(w);
  ASSERT_TRUE(form.ok());
  const json& o = form.value();
  EXPECT_EQ(o["x"].dump(), "10.0");
  // Setting x alone writes no y.
  EXPECT_FALSE(o.contains("y"));
  EXPECT_EQ(o["userAgent"], "Agent/1.0");
  EXPECT_EQ(o["theme"], "dark");
  EXPECT_EQ(o["preventOverflow"], json({{"width", 4.0}, {"height", 2.0}}));
  EXPECT_EQ(o["trafficLightPosition"], json({{"x", 12.0}, {"y", 8.0}}));
  EXPECT_EQ(o["backgroundColor"], json::array({7, 8, 13, 255}));
  EXPECT_EQ(o["backgroundThrottling"], "suspend");
  EXPECT_EQ(o["devtools"], true);
  EXPECT_EQ(o["dataStoreIdentifier"].size(), 16u);
  // The proxy URL is written in its parsed form, which adds a "/" path to a bare host; the page
  // URL already has a path and is written as given.
  EXPECT_EQ(o["proxyUrl"], "http://127.0.0.1:8080/");
  EXPECT_EQ(o["url"], "https://example.com/start");
  // The window shell's defaults for the values the built-in entry departs from.
  EXPECT_EQ(o["create"], true);
  // The defaults for the values the built-in entry changes are create and drag-and-drop on,
  // centring off, and 800 by 600.
  EXPECT_EQ(o["dragDropEnabled"], true);
  EXPECT_EQ(o["center"], false);
  EXPECT_EQ(o["width"].dump(), "800.0");
  EXPECT_EQ(o["height"].dump(), "600.0");
  // An unset minimum width is left out, not written with a default.
  EXPECT_FALSE(o.contains("minWidth"));
}

}  // namespace
}  // namespace vostrel::context
