// The parser's failure texts and the accessors the rest of the program reads.
#include "web/url.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "web/origin.h"

namespace vostrel::web {
namespace {

struct FailureCase {
  const char* name;
  std::string_view input;
  const char* base;  // nullptr: no base
  const char* text;
};

TEST(UrlParse, FailuresCarryTheirTexts) {
  const FailureCase kCases[] = {
      {"special URL with nothing after the slashes", "http://", nullptr, "empty host"},
      {"user information before an empty host", "https://user@/fr", nullptr, "empty host"},
      {"empty host before a port", "https://:443/", nullptr, "empty host"},
      {"file host mapped to nothing", "file://%C2%AD/", nullptr, "empty host"},
      {"disallowed code point",
       "https://ex\xEF\xBF\xBD"
       "ample.fr/",
       nullptr, "invalid international domain name"},
      {"joiner out of context",
       "https://a\xE2\x80\x8D"
       "b.fr/",
       nullptr, "invalid international domain name"},
      {"bad punycode beside a non-ASCII label", "https://xn--a.\xC3\xA9/", nullptr,
       "invalid international domain name"},
      {"port above 65535", "https://vostrel.fr:99999/", nullptr, "invalid port number"},
      {"port that is not a number", "https://vostrel.fr:44a/", nullptr, "invalid port number"},
      {"IPv4 part above 255", "http://1.2.3.256/", nullptr, "invalid IPv4 address"},
      {"IPv4 above 32 bits", "http://0x100000000/", nullptr, "invalid IPv4 address"},
      {"five IPv4 parts", "http://1.2.3.4.5/", nullptr, "invalid IPv4 address"},
      {"two compressions", "http://[1::2::3]/", nullptr, "invalid IPv6 address"},
      {"unclosed bracket", "http://[::1/", nullptr, "invalid IPv6 address"},
      {"embedded IPv4 too short", "http://[::1.2.3]/", nullptr, "invalid IPv6 address"},
      {"forbidden code point in a domain", "http://a<b/", nullptr, "invalid domain character"},
      {"percent-encoded space in a domain", "http://a%20b/", nullptr, "invalid domain character"},
      {"forbidden code point in an opaque host", "foo://a b/", nullptr, "invalid domain character"},
      {"no scheme", "fr/oauth-browser", nullptr, "relative URL without a base"},
      {"empty text", "", nullptr, "relative URL without a base"},
      {"only blanks", " \t\n ", nullptr, "relative URL without a base"},
      {"relative against an opaque path", "x", "mailto:someone",
       "relative URL with an opaque-path base"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::optional<Result<Url>> base;
    if (c.base != nullptr) {
      base.emplace(Url::parse(c.base));
      ASSERT_TRUE(base->ok());
    }
    const auto url = Url::parse(c.input, base ? &base->value() : nullptr);
    ASSERT_FALSE(url.ok()) << url->href();
    EXPECT_EQ(url.error(), c.text);
  }
}

// A 4 GiB input, mapped but never touched: the length alone decides.
TEST(UrlParse, InputOfFourGibibytesIsRefused) {
  const std::size_t size = std::size_t{1} << 32;
  void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  const std::string_view input(static_cast<const char*>(pages), size);
  const auto url = Url::parse(input);
  const auto host = parse_host(input, true);
  munmap(pages, size);
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error(), "URLs more than 4 GB are not supported");
  ASSERT_FALSE(host.ok());
  EXPECT_EQ(host.error(), "URLs more than 4 GB are not supported");
}

struct ComponentCase {
  const char* name;
  const char* input;
  const char* href;
  const char* scheme;
  const char* host;  // nullptr: no host
  std::optional<std::uint16_t> port;
  const char* path;
  const char* query;     // nullptr: no query
  const char* fragment;  // nullptr: no fragment
  const char* origin;
};

TEST(UrlParse, ComponentsAsTheProgramReadsThem) {
  const ComponentCase kCases[] = {
      {"scheme and host are lower-cased, path keeps its case",
       "HTTPS://WWW.Vostrel.FR/FR/OAuth-Browser", "https://www.vostrel.fr/FR/OAuth-Browser",
       "https", "www.vostrel.fr", std::nullopt, "/FR/OAuth-Browser", nullptr, nullptr,
       "https://www.vostrel.fr"},
      {"query and fragment apart from the path", "https://vostrel.fr/fr/sign-in?system_oauth=1#top",
       "https://vostrel.fr/fr/sign-in?system_oauth=1#top", "https", "vostrel.fr", std::nullopt,
       "/fr/sign-in", "system_oauth=1", "top", "https://vostrel.fr"},
      {"empty query and fragment are present but empty", "https://vostrel.fr/?#",
       "https://vostrel.fr/?#", "https", "vostrel.fr", std::nullopt, "/", "", "",
       "https://vostrel.fr"},
      {"default port is dropped", "https://vostrel.fr:443/rooms", "https://vostrel.fr/rooms",
       "https", "vostrel.fr", std::nullopt, "/rooms", nullptr, nullptr, "https://vostrel.fr"},
      {"other port is kept", "http://localhost:3000", "http://localhost:3000/", "http", "localhost",
       3000, "/", nullptr, nullptr, "http://localhost:3000"},
      {"port with leading zeros", "http://127.0.0.1:0080/", "http://127.0.0.1/", "http",
       "127.0.0.1", std::nullopt, "/", nullptr, nullptr, "http://127.0.0.1"},
      {"IPv6 host in brackets, compressed and lower-case", "http://[2001:DB8:0:0:0:0:0:1]:8080/x",
       "http://[2001:db8::1]:8080/x", "http", "[2001:db8::1]", 8080, "/x", nullptr, nullptr,
       "http://[2001:db8::1]:8080"},
      {"IPv6 with an embedded IPv4 address", "http://[::ffff:192.168.0.1]/",
       "http://[::ffff:c0a8:1]/", "http", "[::ffff:c0a8:1]", std::nullopt, "/", nullptr, nullptr,
       "http://[::ffff:c0a8:1]"},
      {"IPv4 in hex, octal and fewer parts", "http://0x7f.0.01/", "http://127.0.0.1/", "http",
       "127.0.0.1", std::nullopt, "/", nullptr, nullptr, "http://127.0.0.1"},
      {"international name to ASCII", "https://Fa\xC3\x9F.example/", "https://xn--fa-hia.example/",
       "https", "xn--fa-hia.example", std::nullopt, "/", nullptr, nullptr,
       "https://xn--fa-hia.example"},
      {"percent-encoded international name", "https://%E2%98%83/", "https://xn--n3h/", "https",
       "xn--n3h", std::nullopt, "/", nullptr, nullptr, "https://xn--n3h"},
      {"blanks around and newlines inside are dropped", "  https://vostrel.fr/oauth-\nbrowser\t ",
       "https://vostrel.fr/oauth-browser", "https", "vostrel.fr", std::nullopt, "/oauth-browser",
       nullptr, nullptr, "https://vostrel.fr"},
      {"dot segments, also percent-encoded", "http://h/a/./b/%2E%2e/c/..", "http://h/a/", "http",
       "h", std::nullopt, "/a/", nullptr, nullptr, "http://h"},
      {"marker stays percent-encoded", "https://vostrel.fr/oauth%2Dbrowser",
       "https://vostrel.fr/oauth%2Dbrowser", "https", "vostrel.fr", std::nullopt,
       "/oauth%2Dbrowser", nullptr, nullptr, "https://vostrel.fr"},
      {"special query encodes the apostrophe", "https://h/?a='b c'", "https://h/?a=%27b%20c%27",
       "https", "h", std::nullopt, "/", "a=%27b%20c%27", nullptr, "https://h"},
      {"opaque path has no host and an opaque origin",
       "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
       "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
       "x-apple.systempreferences", nullptr, std::nullopt, "com.apple.preference.security",
       "Privacy_Microphone", nullptr, "null"},
      {"data URL", "data:text/plain,hi", "data:text/plain,hi", "data", nullptr, std::nullopt,
       "text/plain,hi", nullptr, nullptr, "null"},
      {"non-special with a host keeps its case in the path", "vostrel://Auth/Callback?code=1",
       "vostrel://Auth/Callback?code=1", "vostrel", "Auth", std::nullopt, "/Callback", "code=1",
       nullptr, "null"},
      {"file URL with a drive letter", "file:///C|/x/../y", "file:///C:/y", "file", "",
       std::nullopt, "/C:/y", nullptr, nullptr, "null"},
      {"file URL on localhost", "file://LOCALHOST/etc", "file:///etc", "file", "", std::nullopt,
       "/etc", nullptr, nullptr, "null"},
      {"empty first segment without a host", "web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/",
       "web+demo", nullptr, std::nullopt, "//not-a-host/", nullptr, nullptr, "null"},
      {"blob URL takes the origin of its path", "blob:https://vostrel.fr:8443/uuid",
       "blob:https://vostrel.fr:8443/uuid", "blob", nullptr, std::nullopt,
       "https://vostrel.fr:8443/uuid", nullptr, nullptr, "https://vostrel.fr:8443"},
      {"user information is part of the URL, not of the origin", "https://us%er:p@ss@vostrel.fr/",
       "https://us%er:p%40ss@vostrel.fr/", "https", "vostrel.fr", std::nullopt, "/", nullptr,
       nullptr, "https://vostrel.fr"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto url = Url::parse(c.input);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->has_host(), c.host != nullptr);
    EXPECT_EQ(url->host(), c.host != nullptr ? c.host : "");
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->query(),
              c.query != nullptr ? std::optional<std::string_view>(c.query) : std::nullopt);
    EXPECT_EQ(url->fragment(),
              c.fragment != nullptr ? std::optional<std::string_view>(c.fragment) : std::nullopt);
    EXPECT_EQ(Origin::of(*url).serialization(), c.origin);
    EXPECT_EQ(url->has_opaque_path(), c.host == nullptr && c.path[0] != '/');
  }
}

TEST(UrlParse, UserInformationIsPercentEncoded) {
  const auto url = Url::parse("https://us%er:p@ss@vostrel.fr/");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->username(), "us%er");
  EXPECT_EQ(url->password(), "p%40ss");
}

struct RelativeCase {
  const char* name;
  const char* base;
  const char* input;
  const char* href;
};

TEST(UrlParse, RelativeReferencesResolveAgainstTheBase) {
  const RelativeCase kCases[] = {
      {"sibling with query", "https://vostrel.fr/fr/rooms/list?x#f", "../sign-in?y",
       "https://vostrel.fr/fr/sign-in?y"},
      {"absolute path keeps the authority", "https://u:p@vostrel.fr:8443/a/b", "/c",
       "https://u:p@vostrel.fr:8443/c"},
      {"query only keeps the path", "https://vostrel.fr/a/b?old", "?new",
       "https://vostrel.fr/a/b?new"},
      {"fragment only keeps path and query", "https://vostrel.fr/a?q#old", "#new",
       "https://vostrel.fr/a?q#new"},
      {"scheme-relative", "https://vostrel.fr/a", "//www.vostrel.fr/b", "https://www.vostrel.fr/b"},
      {"backslash is a slash in special URLs", "https://vostrel.fr/a/b", "..\\c",
       "https://vostrel.fr/c"},
      {"fragment against an opaque path", "mailto:someone?x", "#y", "mailto:someone?x#y"},
      {"file path keeps the base drive", "file:///C:/dir/file", "/other", "file:///C:/other"},
      {"empty input is the base without fragment", "https://vostrel.fr/a?q#f", "",
       "https://vostrel.fr/a?q"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto base = Url::parse(c.base);
    ASSERT_TRUE(base.ok()) << base.error();
    const auto url = Url::parse(c.input, &base.value());
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->href(), c.href);
  }
}

struct HostCase {
  const char* name;
  std::string_view input;
  bool special;
  const char* result;  // the serialised host, or the failure text when `ok` is false
  bool ok;
};

TEST(ParseHost, SpecialAndOpaqueHosts) {
  const HostCase kCases[] = {
      {"domain lower-cased", "WWW.Vostrel.FR", true, "www.vostrel.fr", true},
      {"opaque host keeps its case", "WWW.Vostrel.FR", false, "WWW.Vostrel.FR", true},
      {"IPv4 in one number", "2130706433", true, "127.0.0.1", true},
      {"trailing dot still IPv4", "127.0.0.1.", true, "127.0.0.1", true},
      {"number-like opaque host is not IPv4", "127.1", false, "127.1", true},
      {"IPv6 in either kind", "[0:0::1]", false, "[::1]", true},
      {"opaque host percent-encodes", "\xC3\xA9", false, "%C3%A9", true},
      {"empty opaque host", "", false, "", true},
      {"empty special host", "", true, "empty host", false},
      {"forbidden code point", "a b", false, "invalid domain character", false},
      {"percent sign in a domain", "a%25b", true, "invalid domain character", false},
      {"bad octal part", "1.2.3.09", true, "invalid IPv4 address", false},
      {"empty hex part is zero", "1.2.3.0x", true, "1.2.3.0", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto host = parse_host(c.input, c.special);
    ASSERT_EQ(host.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*host, c.result);
    } else {
      EXPECT_EQ(host.error(), c.result);
    }
  }
}

TEST(UrlParse, CopiesAndComparisonFollowTheSerialisation) {
  const auto a = Url::parse("HTTPS://vostrel.fr:443/x");
  const auto b = Url::parse("https://vostrel.fr/x");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  Url copy = *a;
  EXPECT_EQ(copy.host(), "vostrel.fr");
  EXPECT_EQ(copy.path(), "/x");
}

// Each thread parses with its own scratch record: parses on several threads at once give the
// same results as on one.
TEST(UrlParse, ThreadsParseIndependently) {
  const std::vector<std::string> inputs = {"https://vostrel.fr/fr/rooms?x=1#a",
                                           "http://[::1]:3000/",
                                           "vostrel://auth?code=1",
                                           "https://\xC3\xA9.fr/",
                                           "http://1.2.3.256/",
                                           "file:///C|/a/../b"};
  std::vector<std::string> expected;
  for (const auto& input : inputs) {
    const auto url = Url::parse(input);
    expected.push_back(url.ok() ? url->href() : url.error());
  }
  std::vector<std::vector<std::string>> seen(4);
  std::vector<std::thread> threads;
  for (auto& results : seen) {
    threads.emplace_back([&inputs, &results] {
      for (int round = 0; round < 200; ++round) {
        for (const auto& input : inputs) {
          const auto url = Url::parse(input);
          if (round == 199) results.push_back(url.ok() ? url->href() : url.error());
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& results : seen) EXPECT_EQ(results, expected);
}

}  // namespace
}  // namespace vostrel::web
