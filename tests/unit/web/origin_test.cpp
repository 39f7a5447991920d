// Origins of URLs: tuple or opaque, default ports, serialisation and the same-origin test, and
// a caller's own scheme given tuple origins.
#include "web/origin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "web/url.h"

namespace vostrel::web {
namespace {

// The scheme the callers here serve their own pages under.
constexpr std::string_view kOwnScheme = "vostrel-app";

Url url(const std::string& text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return std::move(parsed).value();
}

TEST(Origin, OfUrl) {
  struct Case {
    std::string url;
    bool opaque;
    std::string serialization;
  };
  const Case kCases[] = {
      {"https://Example.COM:443/a?b#c", false, "https://example.com"},
      {"http://a.example:80/", false, "http://a.example"},
      {"http://a.example:8080/", false, "http://a.example:8080"},
      {"ws://h:80/", false, "ws://h"},
      {"wss://h:444/", false, "wss://h:444"},
      {"ftp://h:21/", false, "ftp://h"},
      {"https://user:pass@[::1]:8443/", false, "https://[::1]:8443"},
      {"vostrel-app://localhost/index.html", false, "vostrel-app://localhost"},
      // The app's scheme is not special: no port is its default.
      {"vostrel-app://localhost:443/", false, "vostrel-app://localhost:443"},
      {"vostrel-app:index.html", true, "null"},
      {"other-scheme://localhost/", true, "null"},
      {"file:///etc/hosts", true, "null"},
      {"data:text/html,x", true, "null"},
      {"about:blank", true, "null"},
      {"blob:https://a.example:8443/uuid", false, "https://a.example:8443"},
      {"blob:vostrel-app://localhost/uuid", true, "null"},
      {"blob:not a url", true, "null"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    const Origin origin = Origin::of(url(c.url), kOwnScheme);
    EXPECT_EQ(origin.is_opaque(), c.opaque);
    EXPECT_EQ(origin.serialization(), c.serialization);
  }
}

TEST(Origin, TupleParts) {
  const Origin origin = Origin::of(url("https://a.example:8443/x"));
  EXPECT_EQ(origin.scheme(), "https");
  EXPECT_EQ(origin.host(), "a.example");
  EXPECT_EQ(origin.port(), std::optional<std::uint16_t>(8443));
  EXPECT_EQ(Origin::of(url("https://a.example/")).port(), std::nullopt);

  const Origin app = Origin::tuple(std::string(kOwnScheme), "localhost", std::nullopt);
  EXPECT_EQ(app.serialization(), "vostrel-app://localhost");
  EXPECT_TRUE(same_origin(app, Origin::of(url("vostrel-app://localhost/index.html"), kOwnScheme)));
}

// The own scheme is the caller's to name: unnamed, or another one named, its URLs have the
// opaque origins the URL Standard gives an unknown scheme, and are same-origin with nothing.
TEST(Origin, OwnSchemeOnlyWhenNamed) {
  const Url page = url("vostrel-app://localhost/index.html");
  const Origin app = Origin::tuple(std::string(kOwnScheme), "localhost", std::nullopt);
  for (std::string_view named : {std::string_view(), std::string_view("other-app")}) {
    SCOPED_TRACE(named);
    EXPECT_TRUE(Origin::of(page, named).is_opaque());
    EXPECT_FALSE(same_origin(page, app, named));
    EXPECT_FALSE(same_origin(page, page, named));
  }
  EXPECT_FALSE(Origin::of(page, kOwnScheme).is_opaque());
  EXPECT_TRUE(same_origin(page, app, kOwnScheme));
  EXPECT_TRUE(same_origin(page, page, kOwnScheme));
}

// Every pair is checked through the three forms, which must agree: from values, from a URL
// against a value, and from two URLs without building either origin.
TEST(Origin, SameOrigin) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case kCases[] = {
      {"https://a.example/x", "https://a.example:443/y?q#f", true},
      {"https://a.example/", "http://a.example/", false},
      {"https://a.example/", "https://a.example:8443/", false},
      {"https://a.example/", "https://b.a.example/", false},
      {"https://user@a.example/", "https://a.example/", true},
      {"vostrel-app://localhost/a", "vostrel-app://localhost/b", true},
      {"vostrel-app://localhost/", "vostrel-app://localhost:1/", false},
      {"vostrel-app://localhost/", "vostrel-app://other/", false},
      {"vostrel-app://localhost/", "http://localhost/", false},
      {"other-scheme://h/", "other-scheme://h/", false},
      {"data:,x", "data:,x", false},
      {"file:///a", "file:///a", false},
      {"blob:https://a.example/1", "https://a.example/", true},
      {"blob:https://a.example/1", "blob:https://a.example/2", true},
      {"blob:https://a.example/1", "https://b.example/", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    const Url a = url(c.a);
    const Url b = url(c.b);
    EXPECT_EQ(same_origin(Origin::of(a, kOwnScheme), Origin::of(b, kOwnScheme)), c.same);
    EXPECT_EQ(same_origin(a, Origin::of(b, kOwnScheme), kOwnScheme), c.same);
    EXPECT_EQ(same_origin(b, Origin::of(a, kOwnScheme), kOwnScheme), c.same);
    EXPECT_EQ(same_origin(a, b, kOwnScheme), c.same);
  }
}

TEST(Origin, OpaqueIsSameOriginWithNothing) {
  const Origin opaque;
  EXPECT_TRUE(opaque.is_opaque());
  EXPECT_EQ(opaque.serialization(), kOpaqueOriginSerialization);
  EXPECT_FALSE(same_origin(opaque, opaque));
  EXPECT_FALSE(same_origin(url("data:,x"), opaque));
  // A tuple whose parts are all empty is still a tuple, not the opaque origin.
  EXPECT_FALSE(same_origin(Origin::tuple("", "", std::nullopt), opaque));
}

}  // namespace
}  // namespace vostrel::web
