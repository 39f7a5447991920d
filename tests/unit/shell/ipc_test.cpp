// Which documents get the internal object, and the JSON texts that travel back to pages.
#include "shell/ipc.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "context/command_access_table.h"

namespace vostrel::shell {
namespace {

// Parses each text as a label pattern; every text passed in these tests is expected to parse,
// since value() is taken without a check.
std::vector<web::LabelPattern> labels(std::vector<const char*> texts) {
  std::vector<web::LabelPattern> patterns;
  for (const char* text : texts) patterns.push_back(web::parse_label_pattern(text).value());
  return patterns;
}

// Builds a grant from one origin and its window and webview label patterns: a null origin stands
// for the app's local origin, any other text is parsed as a remote origin pattern. The rules are
// shared read-only through a shared_ptr.
context::CommandGrant grant(const char* origin, std::vector<const char*> windows,
                            std::vector<const char*> webviews = {}) {
  context::GrantRules rules;
  rules.origin = origin == nullptr
                     ? context::GrantOrigin::local()
                     : context::GrantOrigin::remote(web::parse_origin_pattern(origin).value());
  rules.window_patterns = labels(std::move(windows));
  rules.webview_patterns = labels(std::move(webviews));
  context::CommandGrant made;
  made.rules = std::make_shared<const context::GrantRules>(std::move(rules));
  return made;
}

TEST(PageAdmission, OriginsOfTheGrantsThatNameTheWindow) {
  context::CommandAccessTable table;
  // Command "a" names "main" from the local origin, from example.com, and from *.example.com
  // through the window pattern "ma*", which also matches "main".
  table.allow_table["a"] = {grant(nullptr, {"main"}), grant("https://example.com", {"main"}),
                            grant("https://*.example.com", {"ma*"})};
  // example.com repeats a grant from "a", so a merged list must hold it once; by-webview.example
  // names "main" only as a webview label.
  table.allow_table["b"] = {grant("https://example.com", {"main"}),  // once only
                            grant(nullptr, {"main"}), grant("http://localhost:3000", {"other"}),
                            grant("https://by-webview.example", {}, {"main"})};

  // For "main" the grants of "a" are met before those of "b", which sets the order of the expected
  // lists.
  PageAdmission main = page_admission(table, "main");
  // Both local grants for "main" give the same local origin, which is listed once.
  EXPECT_EQ(main.local_origins, std::vector<std::string>{"vostrel-app://localhost"});
  // Remote patterns in first-seen order, without the repeat; a webview pattern that names the
  // window admits its origin too.
  EXPECT_EQ(main.remote_patterns,
            (std::vector<std::string>{"https://example.com", "https://*.example.com",
                                      "https://by-webview.example"}));

  // Only the localhost:3000 grant names "other"; "ma*" does not match it.
  PageAdmission other = page_admission(table, "other");
  EXPECT_TRUE(other.local_origins.empty());
  EXPECT_EQ(other.remote_patterns, std::vector<std::string>{"http://localhost:3000"});

  // A window that no grant names gets the internal object in no document at all.
  PageAdmission none = page_admission(table, "popup");
  EXPECT_TRUE(none.local_origins.empty());
  EXPECT_TRUE(none.remote_patterns.empty());
}

TEST(JsonText, InvalidUtf8IsReplacedNotThrown) {
  // The JSON comes back compact, with no spaces between keys and values.
  EXPECT_EQ(to_json_text(nlohmann::json{{"a", 1}}), R"({"a":1})");
  // A lone 0xff byte is not UTF-8; it comes back as the replacement character U+FFFD (bytes EF BF
  // BD) inside quotes, and no exception is thrown.
  EXPECT_EQ(to_json_text(std::string("\xff")), "\"\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace vostrel::shell
