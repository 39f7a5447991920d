// How a request to the local origin is answered from the asset table.
#include "context/resolve_asset.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "asset_test_support.h"
#include "context/local_origin.h"
#include "context_test_support.h"

namespace vostrel::context {
namespace {

using testing::text_of;

// An owned copy of the local origin, so each test can build a full request URL by appending a path
// with "+".
const std::string kOrigin(kLocalOrigin);

// Scans the headers for the first one named kAllowOriginHeader and returns its value; "(none)"
// stands in when it is absent, so a missing header fails the comparison with a readable value
// instead of matching an empty string.
std::string allow_origin(const AssetResponse& response) {
  for (const auto& [name, value] : response.headers) {
    if (name == kAllowOriginHeader) return value;
  }
  return "(none)";
}

// With the built-in table, every form below must give the same start page with status 200. A
// trailing "/", a missing ".html", a percent-encoded full stop, a query or a fragment all lead to
// the stored "/index.html" key. Paths with no stored key, bytes that are not UTF-8 and the empty
// path fall through to the start page as the last candidate.
TEST(ResolveAsset, EveryRequestForTheBuiltInTableYieldsTheStartPage) {
  const AssetTable assets = testing::built_in_assets();
  const std::string page = testing::expected_start_page(testing::home_page());
  const char* const requests[] = {
      "/",                    // the root
      "/index.html",          // the key itself
      "/index",               // the key without ".html"
      "/index.html/",         // a trailing "/"
      "/index%2Ehtml",        // the full stop percent-encoded
      "/index%2ehtml",        // in lower case too
      "/index.html?lang=fr",  // a query
      "/index.html#top",      // a fragment
      "/?a=1#b",              // both, on the root
      "/rooms/42",            // no stored key: the last candidate
      "/%FF%FE",              // bytes that are not UTF-8
      "",                     // the origin alone: an empty path
  };
  for (const char* path : requests) {
    SCOPED_TRACE(path);
    // Both origin arguments are the local origin, and the allow-origin header is expected to carry
    // exactly that value back.
    const AssetResponse response =
        resolve_asset(assets, kOrigin + path, kLocalOrigin, kLocalOrigin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(allow_origin(response), kOrigin);
    EXPECT_EQ(text_of(response.body), page);
  }
}

// A URL on another origin, with another scheme, with a malformed scheme or empty is read as an
// empty path, so it gets the start page with status 200 rather than an error.
TEST(ResolveAsset, AUrlOutsideTheLocalOriginHasAnEmptyPath) {
  const AssetTable assets = testing::built_in_assets();
  const std::string page = testing::expected_start_page(testing::home_page());
  for (const std::string& url : {std::string(testing::kServiceOrigin) + "/index.html",
                                 std::string("https://localhost/missing.css"),
                                 std::string("vostrel-app:/localhost/x"), std::string("")}) {
    SCOPED_TRACE(url);
    const AssetResponse response = resolve_asset(assets, url, kLocalOrigin, kLocalOrigin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text_of(response.body), page);
  }
}

// The candidate order is traced per case. "/about" misses, then "/about.html" is found. "/docs"
// and "/docs/" miss as given and with ".html", then "/docs/index.html" is found. A damaged or
// missing key ends at the start page.
TEST(ResolveAsset, TriesThePathThenHtmlThenIndexThenTheStartPage) {
  const std::vector<std::uint8_t> about = testing::brotli("<!doctype html><p>about</p>");
  const std::vector<std::uint8_t> docs = testing::brotli("<!doctype html><p>docs</p>");
  const std::vector<std::uint8_t> start = testing::brotli("<!doctype html><p>start</p>");
  const std::vector<std::uint8_t> style = testing::brotli("body { margin: 0 }");
  // Only the first five bytes of a compressed stream, so decompression fails; the test expects
  // resolution to move on to the next candidate rather than answer an error.
  const std::vector<std::uint8_t> damaged(about.begin(), about.begin() + 5);
  const std::array<AssetEntry, 5> entries{
      AssetEntry{"/about.html", about}, AssetEntry{"/docs/index.html", docs},
      AssetEntry{"/index.html", start}, AssetEntry{"/app.css", style},
      AssetEntry{"/broken.html", damaged}};
  const AssetTable assets(entries, {}, {});
  struct Case {
    const char* path;
    const char* body;
    const char* content_type;
  };
  // "//about.html" still finds about, so one "/" is stripped. In "/docs%2F" the trailing "/" is
  // stripped before percent-decoding, so the "/" that appears only after decoding is kept and no
  // candidate matches.
  const Case cases[] = {
      {"/about.html", "<!doctype html><p>about</p>", "text/html"},
      {"/about", "<!doctype html><p>about</p>", "text/html"},
      {"/docs", "<!doctype html><p>docs</p>", "text/html"},
      {"/docs/", "<!doctype html><p>docs</p>", "text/html"},
      {"/app.css", "body { margin: 0 }", "text/css"},
      {"//about.html", "<!doctype html><p>about</p>", "text/html"},  // one "/" removed
      {"/docs%2F", "<!doctype html><p>start</p>", "text/html"},      // "/" removed before decoding
      {"/broken", "<!doctype html><p>start</p>", "text/html"},       // damaged: next candidate
      {"/nothing", "<!doctype html><p>start</p>", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const AssetResponse response =
        resolve_asset(assets, kOrigin + c.path, kLocalOrigin, "vostrel-app://localhost");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text_of(response.body), c.body);
    EXPECT_EQ(response.content_type, c.content_type);
  }
}

// The type is taken from the extension for named kinds and for text, from the leading bytes for
// binary content, and is "text/html" for text without an extension.
TEST(ResolveAsset, ContentTypeComesFromTheBytesOrTheExtension) {
  const std::vector<std::uint8_t> svg =
      testing::brotli("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  const std::vector<std::uint8_t> script = testing::brotli("console.log(1);");
  // The bytes begin with the PNG signature, and the length 16 keeps the embedded zero bytes that a
  // plain C string would cut off.
  const std::vector<std::uint8_t> png =
      testing::brotli(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const std::vector<std::uint8_t> plain = testing::brotli("just words");
  const std::array<AssetEntry, 6> entries{
      AssetEntry{"/logo.svg", svg},    AssetEntry{"/app.js", script},
      AssetEntry{"/picture.dat", png}, AssetEntry{"/notes", plain},
      AssetEntry{"/notes.txt", plain}, AssetEntry{"/index.html", plain}};
  const AssetTable assets(entries, {}, {});
  struct Case {
    const char* path;
    const char* content_type;
  };
  const Case cases[] = {
      {"/logo.svg", "image/svg+xml"},  // by extension, whatever the bytes
      {"/app.js", "text/javascript"},  // text: by extension
      {"/picture.dat", "image/png"},   // by the bytes
      {"/notes", "text/html"},         // text without an extension
      {"/notes.txt", "text/plain"},
      {"/missing.js", "text/javascript"},  // the start page's text, typed by the requested path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(resolve_asset(assets, kOrigin + c.path, kLocalOrigin, kLocalOrigin).content_type,
              c.content_type);
  }
}

// When no candidate answers, the response is status 500 with "text/plain" and a message naming the
// decoded path. The leading and trailing "/" are removed, the query and fragment are cut, "%20"
// becomes a space, and an invalid byte becomes U+FFFD (EF BF BD). The root names "index.html".
TEST(ResolveAsset, AnswersStatus500WhenNoCandidateAnswers) {
  const std::vector<std::uint8_t> page = testing::brotli("<p>x</p>");
  const std::vector<std::uint8_t> damaged(page.begin(), page.begin() + 3);
  const std::array<AssetEntry, 1> entries{AssetEntry{"/index.html", damaged}};
  struct Case {
    const char* path;
    const char* text;
  };
  const Case cases[] = {
      {"/", "asset not found: index.html"},
      {"/a%20b/", "asset not found: a b"},
      {"/x%FF", "asset not found: x\xEF\xBF\xBD"},
      {"/docs/page?q#f", "asset not found: docs/page"},
  };
  // An empty table and a table whose only page is damaged must fail the same way, so a damaged
  // start page is not served as the final fallback.
  for (const AssetTable& assets : {AssetTable({}, {}, {}), AssetTable(entries, {}, {})}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      const AssetResponse response =
          resolve_asset(assets, kOrigin + c.path, kLocalOrigin, "https://window.example");
      EXPECT_EQ(response.status, 500);
      EXPECT_EQ(response.content_type, "text/plain");
      // Even on an error, the allow-origin header carries the fourth argument unchanged.
      EXPECT_EQ(allow_origin(response), "https://window.example");
      EXPECT_EQ(text_of(response.body), c.text);
    }
  }
}

// The start page is decoded as UTF-8 before serving. A valid two-byte "é" stays, and the stray
// byte FF becomes the replacement character.
TEST(ResolveAsset, PagesAreServedAsUtf8Text) {
  const std::vector<std::uint8_t> page = testing::brotli("<p>caf\xC3\xA9 \xFF</p>");
  const std::vector<std::uint8_t> data = testing::brotli("caf\xC3\xA9 \xFF");
  const std::array<AssetEntry, 2> entries{AssetEntry{"/index.html", page},
                                          AssetEntry{"/data.bin", data}};
  const AssetTable assets(entries, {}, {});
  const AssetResponse response = resolve_asset(assets, kOrigin + "/", kLocalOrigin, kLocalOrigin);
  EXPECT_EQ(text_of(response.body), "<p>caf\xC3\xA9 \xEF\xBF\xBD</p>");
  // Other documents are served byte for byte.
  const AssetResponse other =
      resolve_asset(assets, kOrigin + "/data.bin", kLocalOrigin, kLocalOrigin);
  EXPECT_EQ(text_of(other.body), "caf\xC3\xA9 \xFF");
}

}  // namespace
}  // namespace vostrel::context
