// How origin texts become compiled URL patterns: constructor-string splitting, this system's
// defaults, canonical fixed text, the component syntax, and the errors.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "web/origin_pattern.h"
#include "web/origin_pattern_shape.h"
#include "web/url_pattern_constructor.h"

namespace vostrel::web {
namespace {

using Texts = std::array<std::string, kUrlPatternComponentCount>;

Texts compiled_texts(const std::string& text) {
  Result<OriginPattern> pattern = parse_origin_pattern(text);
  EXPECT_TRUE(pattern.ok()) << text << ": " << (pattern.ok() ? "" : pattern.error());
  if (!pattern.ok()) return {};
  return pattern->compiled_pattern->texts();
}

TEST(OriginPatternCompile, ComponentTextsAfterDefaults) {
  struct Row {
    const char* name;
    const char* text;
    Texts expected;  // protocol, username, password, hostname, port, pathname, search, hash
  };
  const Row rows[] = {
      {"scheme and host",
       "https://vostrel.fr",
       {"https", "*", "*", "vostrel.fr", "", "*", "*", "*"}},
      {"wildcard subdomain",
       "https://*.vostrel.fr",
       {"https", "*", "*", "*.vostrel.fr", "", "*", "*", "*"}},
      {"development origin",
       "http://localhost:3000",
       {"http", "*", "*", "localhost", "3000", "*", "*", "*"}},
      {"IPv4 development origin",
       "http://127.0.0.1:3000",
       {"http", "*", "*", "127.0.0.1", "3000", "*", "*", "*"}},
      {"root path becomes any path",
       "https://vostrel.fr/",
       {"https", "*", "*", "vostrel.fr", "", "*", "*", "*"}},
      {"explicit path stays",
       "https://vostrel.fr/app",
       {"https", "*", "*", "vostrel.fr", "", "/app", "*", "*"}},
      {"explicit path wildcard stays",
       "https://vostrel.fr/*",
       {"https", "*", "*", "vostrel.fr", "", "/*", "*", "*"}},
      {"default https port is dropped",
       "https://vostrel.fr:443",
       {"https", "*", "*", "vostrel.fr", "", "*", "*", "*"}},
      {"default http port is dropped",
       "http://localhost:80",
       {"http", "*", "*", "localhost", "", "*", "*", "*"}},
      {"https port on http stays",
       "http://localhost:443",
       {"http", "*", "*", "localhost", "443", "*", "*", "*"}},
      {"query and fragment",
       "https://vostrel.fr/a?b=1#c",
       {"https", "*", "*", "vostrel.fr", "", "/a", "b=1", "c"}},
      {"empty query and fragment become wildcards",
       "https://vostrel.fr/a?#",
       {"https", "*", "*", "vostrel.fr", "", "/a", "*", "*"}},
      {"fragment right after host",
       "https://vostrel.fr#top",
       {"https", "*", "*", "vostrel.fr", "", "*", "*", "top"}},
      {"credentials with an escaped colon",
       "https://user\\:pass@vostrel.fr",
       {"https", "user", "pass", "vostrel.fr", "", "*", "*", "*"}},
      {"unescaped colon starts a named group",
       "https://user:pass@vostrel.fr",
       {"https", "user:pass", "*", "vostrel.fr", "", "*", "*", "*"}},
      {"IPv6 host with escaped colons",
       "http://[\\:\\:1]:3000",
       {"http", "*", "*", "[\\:\\:1]", "3000", "*", "*", "*"}},
      {"port wildcard",
       "https://vostrel.fr:*",
       {"https", "*", "*", "vostrel.fr", "*", "*", "*", "*"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(compiled_texts(row.text), row.expected) << row.text;
  }
}

TEST(OriginPatternCompile, ConstructorStringLeavesUnwrittenComponentsAbsent) {
  Result<url_pattern::UrlPatternInit> init =
      url_pattern::parse_constructor_string("https://vostrel.fr");
  ASSERT_TRUE(init.ok()) << init.error();
  EXPECT_EQ(init->protocol, "https");
  EXPECT_EQ(init->hostname, "vostrel.fr");
  EXPECT_EQ(init->port, "");
  EXPECT_FALSE(init->username || init->password || init->pathname || init->search || init->hash);

  Result<url_pattern::UrlPatternInit> relative = url_pattern::parse_constructor_string("/fr/*");
  ASSERT_TRUE(relative.ok()) << relative.error();
  EXPECT_FALSE(relative->protocol);
  EXPECT_EQ(relative->pathname, "/fr/*");
}

struct MatchRow {
  const char* name;
  const char* url;
  bool matches;
};

void expect_pattern(const char* text, std::initializer_list<MatchRow> rows) {
  SCOPED_TRACE(text);
  Result<OriginPattern> pattern = parse_origin_pattern(text);
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  for (const MatchRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(origin_pattern_matches_text(*pattern, row.url), row.matches) << row.url;
  }
}

TEST(OriginPatternCompile, FixedTextIsCanonicalised) {
  expect_pattern("HTTPS://VOSTREL.FR", {{"lower-case URL", "https://vostrel.fr/", true},
                                        {"other host", "https://vostrel.com/", false}});
  expect_pattern(
      "https://B\xC3\xBC"
      "cher.example",
      {{"same host in Unicode",
        "https://b\xC3\xBC"
        "cher.example/",
        true},
       {"same host in punycode", "https://xn--bcher-kva.example/", true},
       {"without the umlaut", "https://bucher.example/", false}});
  expect_pattern("http://localhost:03000",
                 {{"leading zeros dropped", "http://localhost:3000/", true}});
  expect_pattern("https://vostrel.fr/a b",
                 {{"space percent-encoded", "https://vostrel.fr/a%20b", true},
                  {"other path", "https://vostrel.fr/a", false}});
  expect_pattern("https://vostrel.fr/x/../app",
                 {{"dot segments resolved", "https://vostrel.fr/app", true}});
  expect_pattern("http://[\\:\\:1]:3000",
                 {{"IPv6 loopback", "http://[::1]:3000/", true},
                  {"IPv6 loopback written long", "http://[0:0::1]:3000/", true},
                  {"IPv4 loopback", "http://127.0.0.1:3000/", false}});
}

TEST(OriginPatternCompile, PathnamePatterns) {
  expect_pattern("https://vostrel.fr/app",
                 {{"exact path", "https://vostrel.fr/app", true},
                  {"exact path with query", "https://vostrel.fr/app?x#y", true},
                  {"trailing slash", "https://vostrel.fr/app/", false},
                  {"longer path", "https://vostrel.fr/apps", false},
                  {"root", "https://vostrel.fr/", false},
                  {"capitals", "https://vostrel.fr/APP", false}});
  expect_pattern("https://vostrel.fr/files/*",
                 {{"deep path", "https://vostrel.fr/files/a/b", true},
                  {"directory itself", "https://vostrel.fr/files/", true},
                  {"without slash", "https://vostrel.fr/files", false}});
  expect_pattern("https://vostrel.fr/books/:id",
                 {{"one segment", "https://vostrel.fr/books/7", true},
                  {"two segments", "https://vostrel.fr/books/7/8", false},
                  {"empty segment", "https://vostrel.fr/books/", false}});
  expect_pattern("https://vostrel.fr/books{/:id}?",
                 {{"without the group", "https://vostrel.fr/books", true},
                  {"with the group", "https://vostrel.fr/books/7", true},
                  {"group twice", "https://vostrel.fr/books/7/8", false}});
  expect_pattern("https://vostrel.fr/:seg+", {{"one segment", "https://vostrel.fr/a", true},
                                              {"three segments", "https://vostrel.fr/a/b/c", true},
                                              {"root", "https://vostrel.fr/", false}});
  expect_pattern("https://vostrel.fr/x/:seg*",
                 {{"no segment", "https://vostrel.fr/x", true},
                  {"two segments", "https://vostrel.fr/x/a/b", true},
                  {"trailing slash", "https://vostrel.fr/x/", false}});
  expect_pattern("https://vostrel.fr/{ab}+", {{"group once", "https://vostrel.fr/ab", true},
                                              {"group twice", "https://vostrel.fr/abab", true},
                                              {"group left out", "https://vostrel.fr/", false},
                                              {"half a group", "https://vostrel.fr/aba", false}});
  expect_pattern("https://vostrel.fr/fr{/}?", {{"without slash", "https://vostrel.fr/fr", true},
                                               {"with slash", "https://vostrel.fr/fr/", true},
                                               {"two slashes", "https://vostrel.fr/fr//", false}});
  expect_pattern("https://vostrel.fr/(.*)",
                 {{"full wildcard group", "https://vostrel.fr/a/b", true}});
  expect_pattern("https://vostrel.fr/a?b=1", {{"that query", "https://vostrel.fr/a?b=1", true},
                                              {"other query", "https://vostrel.fr/a?b=2", false},
                                              {"no query", "https://vostrel.fr/a", false}});
  expect_pattern("https://vostrel.fr#top", {{"that fragment", "https://vostrel.fr/x#top", true},
                                            {"no fragment", "https://vostrel.fr/x", false}});
}

TEST(OriginPatternCompile, HostnamePatterns) {
  expect_pattern("https://:sub.vostrel.fr", {{"one label", "https://app.vostrel.fr/", true},
                                             {"two labels", "https://a.b.vostrel.fr/", false},
                                             {"bare domain", "https://vostrel.fr/", false}});
  expect_pattern("https://{*.}?vostrel.fr", {{"bare domain", "https://vostrel.fr/", true},
                                             {"subdomain", "https://www.vostrel.fr/", true},
                                             {"letter prefixed", "https://xvostrel.fr/", false}});
  expect_pattern("https://vostrel.*", {{"other top-level domain", "https://vostrel.com/", true},
                                       {"other second-level", "https://vostrel.co.uk/", true},
                                       {"other name", "https://vostrels.fr/", false}});
  expect_pattern("https://user\\:pass@vostrel.fr",
                 {{"same credentials", "https://user:pass@vostrel.fr/", true},
                  {"no credentials", "https://vostrel.fr/", false},
                  {"other password", "https://user:other@vostrel.fr/", false}});
  expect_pattern("*://vostrel.fr", {{"https", "https://vostrel.fr/", true},
                                    {"http", "http://vostrel.fr/", true},
                                    {"another port", "http://vostrel.fr:8080/", false}});
  // Repeated wildcards before a fixed scheme. The parse tests the protocol against each special
  // scheme, and a failing test once backtracked through every split of the text among the
  // wildcards: minutes for the second text (found by fuzz/origin_pattern_fuzzer.cpp).
  expect_pattern("********************************https://vostrel.fr",
                 {{"that scheme", "https://vostrel.fr/", true},
                  {"a scheme ending in it", "xhttps://vostrel.fr/", true},
                  {"another scheme", "http://vostrel.fr/", false}});
  expect_pattern("********************************https:/d@00/",
                 {{"another scheme", "ftp://any.example/d@00/", false}});
}

TEST(OriginPatternCompile, Errors) {
  struct Row {
    const char* name;
    const char* text;
    const char* error_part;
  };
  const Row rows[] = {
      {"no protocol", "vostrel.fr", "without a protocol"},
      {"relative path", "/fr/rooms", "without a protocol"},
      {"empty text", "", "without a protocol"},
      {"host with a space", "https://vos trel.fr", "invalid hostname"},
      {"port too large", "https://vostrel.fr:99999", "invalid port"},
      {"port not a number", "http://localhost:3a00", "invalid port"},
      {"regular expression group", "https://vostrel.fr/(\\d+)", "regular expression"},
      {"duplicate group name", "https://vostrel.fr/:id/:id", "duplicate group name"},
      {"unclosed group", "https://{vostrel.fr", "missing `}`"},
      {"trailing backslash", "https://vostrel.fr/a\\", "malformed token"},
      {"unclosed regular expression", "https://vostrel.fr/(a", "malformed token"},
      {"IPv6 host with unescaped colons", "http://[::1]:3000", "malformed token"},
      {"bad protocol", "ht tp://vostrel.fr", "protocol"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<OriginPattern> pattern = parse_origin_pattern(row.text);
    ASSERT_FALSE(pattern.ok()) << row.text;
    EXPECT_NE(pattern.error().find(row.error_part), std::string::npos) << pattern.error();
  }
}

// The one pass for the common shape against the general path: whatever the one pass takes, it
// compiles exactly as the general path does (texts, shapes, fixed texts, delimiters), and
// parse_origin_pattern answers as the general path for every text, errors included.
TEST(OriginPatternCompile, CommonShapeCompilesAsTheGeneralPath) {
  struct Row {
    const char* text;
    bool common;  // whether the one pass takes it
  };
  const Row rows[] = {
      {"https://vostrel.fr", true},
      {"https://www.vostrel.fr", true},
      {"https://*.vostrel.fr", true},
      {"http://localhost:3000", true},
      {"http://127.0.0.1:3000", true},
      {"https://vostrel.fr/", true},
      {"https://*.vostrel.fr/", true},
      {"http://localhost:3000/", true},
      {"https://vostrel.fr:443", true},
      {"https://vostrel.fr:0443", true},
      {"http://localhost:80", true},
      {"http://localhost:443", true},
      {"http://localhost:03000", true},
      {"ws://localhost:80", true},
      {"wss://a.example:443", true},
      {"ftp://files.example:21", true},
      {"http://1.2", true},
      {"http://0x7f.1:3000", true},
      {"https://xn--bcher-kva.example", true},
      {"https://a..b", true},
      {"https://-a-.example", true},
      {"https://*.a", true},
      {"https://*..", true},
      {"https://*.1.2", false},
      {"https://xn--a.example", true},
      {"http://localhost:65536", false},
      {"https://256.256.256.256", false},
      {"http://localhost:", false},
      {"https://*.", false},
      {"https://*", false},
      {"https://*example.com", false},
      {"https://", false},
      {"https://vostrel.fr//", false},
      {"https://vostrel.fr/a", false},
      {"https://vostrel.fr?", false},
      {"https://vostrel.fr#", false},
      {"https://user@vostrel.fr", false},
      {"https://VOSTREL.FR", false},
      {"HTTPS://vostrel.fr", false},
      {"file://host", false},
      {"foo://host", false},
      {"https:vostrel.fr", false},
      {"https://vostrel.fr:3a00", false},
      {"https://[::1]", false},
      {"https://v_strel.fr", false},
      {"https://vostrel.fr.:3000/", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<OriginPattern> common = origin_pattern_detail::compile_common_shape(row.text);
    const Result<OriginPattern> general = origin_pattern_detail::compile_in_general(row.text);
    EXPECT_EQ(common.has_value(), row.common);
    if (common) {
      ASSERT_TRUE(general.ok()) << general.error();
      EXPECT_EQ(common->pattern_text, general->pattern_text);
      EXPECT_EQ(common->compiled_pattern->texts(), general->compiled_pattern->texts());
      EXPECT_TRUE(*common->compiled_pattern == *general->compiled_pattern);
    }
    const Result<OriginPattern> parsed = parse_origin_pattern(row.text);
    ASSERT_EQ(parsed.ok(), general.ok());
    if (!parsed.ok()) {
      EXPECT_EQ(parsed.error(), general.error());
    } else {
      EXPECT_TRUE(*parsed->compiled_pattern == *general->compiled_pattern);
    }
  }
}

// A compiled pattern keeps its texts and fixed texts in one buffer, inside the object while they
// are short: a long one spills to a buffer of its own and still reads back whole, and a pattern
// with a general component keeps that component's parts.
TEST(OriginPatternCompile, CompiledTextsReadBackWhateverTheirLength) {
  const std::string host = std::string(200, 'a') + ".example";
  const std::string path = "/" + std::string(100, 'p');
  const std::string query = "q=" + std::string(90, 'q');
  const struct {
    std::string text;
    Texts expected;
  } rows[] = {
      {"https://" + host, {"https", "*", "*", host, "", "*", "*", "*"}},
      {"https://*." + host, {"https", "*", "*", "*." + host, "", "*", "*", "*"}},
      {"https://" + host + path + "/:id/x?" + query,
       {"https", "*", "*", host, "", path + "/:id/x", query, "*"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(compiled_texts(row.text), row.expected);
  }
  const std::string one_segment = "https://" + host + path + "/7/x?" + query;
  const std::string two_segments = "https://" + host + path + "/7/8/x?" + query;
  expect_pattern(rows[2].text.c_str(), {{"that path and query", one_segment.c_str(), true},
                                        {"two segments", two_segments.c_str(), false}});
}

}  // namespace
}  // namespace vostrel::web
