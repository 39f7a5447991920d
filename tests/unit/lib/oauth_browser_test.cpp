// The sign-in hand-off rule, on the service hosts of this build.
#include "lib/oauth_browser.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel::lib {
namespace {

// One row of the rule table: a label for failure traces, the URL text to parse, and the answer
// expected from should_open_in_system_browser.
struct RuleCase {
  const char* name;
  std::string url;
  bool expected;
};

std::string bare(const std::string& rest) {
  return "https://" + std::string(service_bare_domain()) + rest;
}
// The same as bare, on the service's www host.
std::string www(const std::string& rest) {
  return "https://" + std::string(service_www_host()) + rest;
}

TEST(ShouldOpenInSystemBrowser, RuleTable) {
  // Kept as a std::string so that rows which build hosts by hand (sub-domain, trailing dot,
  // capitals, port, user information) can join it to other text.
  const std::string domain(service_bare_domain());
  const RuleCase cases[] = {
      {"oauth-browser path, no query", bare("/fr/oauth-browser"), true},
      {"sign-in without marker", bare("/fr/sign-in"), false},
      {"sign-in with system marker", bare("/fr/sign-in?system_oauth=1"), true},
      {"sign-in with safari marker", bare("/fr/sign-in?safari_oauth=1"), true},
      {"sign-up with system marker", bare("/fr/sign-up?system_oauth=1"), true},
      {"path compared lower-cased", bare("/FR/SIGN-IN?system_oauth=1"), true},
      {"query compared as written", bare("/fr/sign-in?SYSTEM_OAUTH=1"), false},
      {"marker as substring of a longer value", bare("/fr/sign-in?system_oauth=10"), true},
      {"marker after another parameter", bare("/fr/sign-in?x=1&system_oauth=1"), true},
      {"marker only in the fragment", bare("/fr/sign-in#system_oauth=1"), false},
      {"sign-in as a path prefix", bare("/fr/sign-in-help?system_oauth=1"), true},
      {"marker percent-encoded in the path", bare("/fr/oauth%2Dbrowser"), false},
      {"www host, oauth-browser", www("/fr/oauth-browser"), true},
      {"www host, sign-in with marker", www("/fr/sign-in?safari_oauth=1"), true},
      {"www host, sign-in without marker", www("/fr/sign-in"), false},
      {"other sub-domain", "https://app." + domain + "/fr/oauth-browser", false},
      {"bare domain with a trailing dot", "https://" + domain + "./fr/oauth-browser", false},
      {"another host", "https://example.com/fr/oauth-browser", false},
      {"host written in capitals",
       "https://" +
           [&] {
             std::string upper = domain;
             // Upper-cases each byte; the cast to unsigned char keeps std::toupper defined for
             // bytes above 127.
             for (char& c : upper)
               c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return upper;
           }() +
           "/oauth-browser",
       true},
      {"plain http with a port", "http://" + domain + ":8080/oauth-browser", true},
      {"user information is not looked at", "https://user:pw@" + domain + "/oauth-browser", true},
      {"home page", bare("/fr/rooms"), false},
      {"no host: empty page", "about:blank", false},
      {"no host: data URL", "data:text/html,oauth-browser", false},
      {"the start page", "vostrel-app://localhost/index.html", false},
  };
  // Every row runs even after an earlier EXPECT fails; only a URL that does not parse stops the
  // test.
  for (const auto& c : cases) {
    // Labels any failure inside this iteration with the row's name.
    SCOPED_TRACE(c.name);
    auto url = web::Url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    // The message shows the parsed URL's serialised form, which can differ from the row's text.
    EXPECT_EQ(should_open_in_system_browser(url.value()), c.expected) << url->href();
  }
}

}  // namespace
}  // namespace vostrel::lib
