// The five remote origins of the command grants, formed from the build settings the way the
// access table forms them, tested against page URLs.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "build_settings.h"
#include "web/origin_pattern.h"
#include "web/url.h"

namespace vostrel::web {
namespace {

// Copied once from the build settings into strings so they can be joined with "+"; every pattern
// and page URL below is built from these, so the tests follow whatever the settings hold.
const std::string kDomain(settings::kServiceDomain);
const std::string kServiceOrigin(settings::kServiceOrigin);
const std::string kWwwHost(settings::kWwwHost);
const std::string kLoopbackHost(settings::kLoopbackHost);
const std::string kLoopbackIpv4(settings::kLoopbackIpv4);

// ASCII-only upper-casing, byte by byte: only 'a' to 'z' change, so "a.b-c" becomes "A.B-C". Used
// to show that host and scheme comparison ignores case.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Bit i stands for patterns_[i], because matching sets 1u << i for the pattern at index i, so the
// order here must follow the order of the texts in SetUp. kNone is the empty set.
enum Origin : unsigned {
  kService = 1u << 0,
  kWww = 1u << 1,
  kSubdomain = 1u << 2,
  kDevHost = 1u << 3,
  kDevIpv4 = 1u << 4,
  kNone = 0,
};

class RemoteOrigins : public ::testing::Test {
 protected:
  void SetUp() override {
    // Built in bit order: the exact service origin, the www host, any host one or more labels
    // below the domain, then the two development origins, which are plain http on port 3000.
    const std::array<std::string, 5> texts = {
        kServiceOrigin,
        "https://" + kWwwHost,
        "https://*." + kDomain,
        "http://" + kLoopbackHost + ":3000",
        "http://" + kLoopbackIpv4 + ":3000",
    };
    for (const std::string& text : texts) {
      Result<OriginPattern> pattern = parse_origin_pattern(text);
      // A fatal failure here ends SetUp early, and gtest then skips the test body, so no test runs
      // against a short patterns_ list.
      ASSERT_TRUE(pattern.ok()) << text << ": " << pattern.error();
      EXPECT_EQ(pattern->pattern_text, text);
      patterns_.push_back(std::move(pattern).value());
    }
  }

  // Returns the set of patterns that admit url_text as a bit mask. For example, the www host is
  // admitted by the www pattern (bit 1) and by the wildcard (bit 2), which gives 6. A text that
  // fails to parse records a failure and gives kNone.
  unsigned matching(const std::string& url_text) const {
    Result<Url> url = Url::parse(url_text);
    // error() is read only when parsing failed.
    EXPECT_TRUE(url.ok()) << url_text << ": " << (url.ok() ? "" : url.error());
    if (!url.ok()) return kNone;
    unsigned result = kNone;
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
      if (origin_pattern_matches(patterns_[i], *url)) result |= 1u << i;
    }
    return result;
  }

  std::vector<OriginPattern> patterns_;
};

TEST_F(RemoteOrigins, BuiltFromTheDefaultSettings) {
  // The texts that the shipped build compiles; a changed setting shows up here first.
  EXPECT_EQ(kServiceOrigin, "https://" + kDomain);
  EXPECT_EQ(kWwwHost, "www." + kDomain);
}

TEST_F(RemoteOrigins, WhichOriginsAdmitAPage) {
  struct Row {
    const char* name;
    std::string url;
    unsigned expected;
  };
  const std::string d = kDomain, w = kWwwHost, l = kLoopbackHost, ip = kLoopbackIpv4;
  // Each row holds a name, a page URL and the exact set expected. An explicit 443 on https is the
  // default port and still matches. The bare domain matches only the service pattern, so the
  // wildcard needs at least one label below the domain. A trailing dot, another port or another
  // scheme admits nothing.
  const Row rows[] = {
      {"service root", "https://" + d + "/", kService},
      {"service without path", "https://" + d, kService},
      {"service home page", "https://" + d + "/fr/rooms", kService},
      {"service with query and fragment", "https://" + d + "/a/b?x=1&y=2#top", kService},
      {"service with user name and password", "https://user:secret@" + d + "/", kService},
      {"service with explicit port 443", "https://" + d + ":443/fr/rooms", kService},
      {"service on another port", "https://" + d + ":8443/", kNone},
      {"service on port 80 over https", "https://" + d + ":80/", kNone},
      {"service over http", "http://" + d + "/", kNone},
      {"service over wss", "wss://" + d + "/", kNone},
      {"service host in capitals", "https://" + upper(d) + "/", kService},
      {"service scheme in capitals", "HTTPS://" + d + "/", kService},
      {"service host with a trailing dot", "https://" + d + "./", kNone},
      {"www host", "https://" + w + "/", kWww | kSubdomain},
      {"www host in capitals", "https://" + upper(w) + "/x", kWww | kSubdomain},
      {"www host on another port", "https://" + w + ":8080/", kNone},
      {"www host over http", "http://" + w + "/", kNone},
      {"one label below", "https://app." + d + "/", kSubdomain},
      {"two labels below", "https://a.b." + d + "/", kSubdomain},
      {"subdomain with explicit port 443", "https://app." + d + ":443/", kSubdomain},
      {"subdomain on another port", "https://app." + d + ":444/", kNone},
      {"subdomain over http", "http://app." + d + "/", kNone},
      {"domain with a letter prefixed", "https://x" + d + "/", kNone},
      {"domain as a label of another host", "https://" + d + ".example.com/", kNone},
      {"domain in the user name of another host", "https://" + d + "@example.com/", kNone},
      {"domain in the path of another host", "https://example.com/" + d, kNone},
      {"loopback host on 3000", "http://" + l + ":3000/", kDevHost},
      {"loopback host with path and query", "http://" + l + ":3000/fr/rooms?a=b#c", kDevHost},
      {"loopback host in capitals", "http://" + upper(l) + ":3000/", kDevHost},
      {"loopback host on the default port", "http://" + l + "/", kNone},
      {"loopback host on explicit port 80", "http://" + l + ":80/", kNone},
      {"loopback host on another port", "http://" + l + ":3001/", kNone},
      {"loopback host over https", "https://" + l + ":3000/", kNone},
      {"loopback address on 3000", "http://" + ip + ":3000/x", kDevIpv4},
      {"loopback address on another port", "http://" + ip + ":8080/", kNone},
      {"loopback address over https", "https://" + ip + ":3000/", kNone},
      {"other host", "https://example.com/", kNone},
      {"mail address on the domain", "mailto:someone@" + d, kNone},
      {"file URL", "file:///" + d + "/index.html", kNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(matching(row.url), row.expected) << row.url;
  }
}

TEST_F(RemoteOrigins, LoopbackAddressIsComparedAfterParsing) {
  // The integer and hexadecimal forms match the dotted-address pattern only if hosts are compared
  // after being parsed to an address. The literals assume the default setting, hence the skip.
  if (kLoopbackIpv4 != "127.0.0.1") GTEST_SKIP() << "written for the default loopback address";
  EXPECT_EQ(matching("http://2130706433:3000/"), kDevIpv4);
  EXPECT_EQ(matching("http://0x7f.0.0.1:3000/"), kDevIpv4);
  EXPECT_EQ(matching("http://127.0.0.2:3000/"), kNone);
}

TEST_F(RemoteOrigins, TextsThatAreNotUrlsMatchNothing) {
  // Each text either fails to parse or is relative, and all five patterns must refuse it. The last
  // check shows that the same function does say true for a real page, so the false results carry
  // weight.
  const char* const texts[] = {
      "", "not a url", "https://", "https://exa mple.com/", "http://localhost:99999/", "/fr/rooms"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    for (const OriginPattern& pattern : patterns_) {
      EXPECT_FALSE(origin_pattern_matches_text(pattern, text));
    }
  }
  EXPECT_TRUE(origin_pattern_matches_text(patterns_[0], kServiceOrigin + "/fr/rooms"));
}

TEST_F(RemoteOrigins, CopiesShareTheCompiledPattern) {
  // A copy shares the compiled form: both point to one compiled_pattern object, and the copy still
  // matches.
  const OriginPattern copy = patterns_[0];
  EXPECT_EQ(copy.compiled_pattern.get(), patterns_[0].compiled_pattern.get());
  EXPECT_TRUE(origin_pattern_matches_text(copy, kServiceOrigin));
}

TEST(OriginPattern, PatternWithoutCompiledFormMatchesNothing) {
  // A pattern whose compiled form is null is expected to admit nothing, not even a URL equal to
  // its own text.
  const OriginPattern empty{"https://example.com", nullptr};
  EXPECT_FALSE(origin_pattern_matches_text(empty, "https://example.com/"));
}

}  // namespace
}  // namespace vostrel::web
