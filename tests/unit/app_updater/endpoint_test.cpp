// The update plug-in's check against a real HTTPS server on loopback: the request as the server
// sees it, the manifest forms and their failure texts, the version rule, the order in which
// endpoints are asked, and the transport's verification and limits.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_updater/update_server.h"
#include "build_settings.h"
#include "app_updater/release_check.h"
#include "shell/app_test_support.h"
#include "web/semver.h"

namespace vostrel::app_updater {
namespace {

using app_updater::testing::closed_port;
using app_updater::testing::UpdateServer;
using nlohmann::json;

// Drives the updater's release check end to end against one loopback HTTPS server, which the
// fixture starts for the whole suite and every fixture test reprograms through answer() before it
// checks. Each case builds an Updater with the fixture's updater() helper, which reads a plug-in
// entry, trusts the server's CA file and sets generous time-outs. It then calls check_for_update
// and folds the result into one string with outcome_line, so tables of expected strings compare
// directly. The server's recorded requests and targets show what was sent and in which order
// endpoints were asked. The tests without the fixture exercise configuration reading, platform
// values, bundle paths and updater construction with no network.
constexpr const char* kExecutable = "/usr/lib/vostrel-desktop/vostrel-desktop";

class UpdateEndpoint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new UpdateServer("DNS:localhost"); }
  static void TearDownTestSuite() {
    // Nulled after deletion so the static pointer does not dangle once the suite is over.
    delete server_;
    server_ = nullptr;
  }

  // Joins the server's origin with a path, giving the full URL that an endpoint list or an
  // expected error text needs.
  static std::string at(const std::string& path) { return server_->origin() + path; }

  // An updater over `endpoints` as the plug-in reads its entry, trusting the test's authority.
  static Updater updater(const std::vector<std::string>& endpoints, json flags = json::object(),
                         const std::string& version = "0.2.2") {
    // A minimal entry: a placeholder public key and the endpoint list. Flags are merged afterwards
    // with update(), so a key in `flags` overwrites the same key here.
    json entry = {{"pubkey", "k"}, {"endpoints", endpoints}};
    entry.update(flags);
    auto config = read_updater_config(entry);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void, and this one returns an Updater.
    EXPECT_TRUE(config.ok()) << config.error();
    UpdaterTransport transport;
    // Trusting the server's own CA lets verification succeed; the transport test clears this field
    // to see the untrusted case.
    transport.ca_file = server_->ca_file();
    // Time-outs far above what a loopback answer needs; the stall test shortens the total one on
    // the returned updater.
    transport.connect_timeout = std::chrono::seconds(5);
    transport.total_timeout = std::chrono::seconds(10);
    // The version string must parse as semver, since value() is taken unchecked; cases pass
    // pre-releases and build metadata through here.
    auto made =
        make_updater(config.value(), web::parse_semver(version).value(), transport, kExecutable);
    EXPECT_TRUE(made.ok()) << made.error();
    return std::move(made).value();
  }

  // Owned by the suite set-up and tear-down above.
  static UpdateServer* server_;
};
UpdateServer* UpdateEndpoint::server_ = nullptr;

// The long key, such as darwin-x86_64-app on macOS, comes first in platform_keys, and the short
// one without the bundle type comes second, as the platform test below pins.
const PlatformValues kHere = platform_values(this_platform());
const std::string kLongKey = platform_keys(kHere)[0];
const std::string kShortKey = platform_keys(kHere)[1];

// One platform entry as a manifest writes it.
json entry_for(const std::string& url, const std::string& signature) {
  return {{"url", url}, {"signature", signature}};
}

// What a check came to, in one comparable line: "none", "error: <text>" or
// "update <version> <url> <signature>".
std::string outcome_line(const Result<std::optional<UpdateRecord>>& outcome) {
  if (!outcome.ok()) return "error: " + outcome.error();
  // A successful check with no record: the server answered 204, or its version was not newer.
  if (!outcome->has_value()) return "none";
  const UpdateRecord& record = **outcome;
  // href() renders the parsed download URL back to text.
  return "update " + record.version + " " + record.download_url.href() + " " + record.signature;
}

TEST_F(UpdateEndpoint, RequestAsTheServerSeesIt) {
  const std::string arch = kHere.arch;
  // Empty optionals and headers leave the updater's defaults in place; expected_accept lists every
  // Accept value the server should see, in order.
  struct Case {
    const char* name;
    std::string endpoint;
    std::string version = "0.2.2";
    std::optional<PlatformValues> platform;
    std::optional<std::string> target;
    HttpHeaders headers;
    std::string expected_target;
    std::vector<std::string> expected_accept{"application/json"};
  };
  const std::vector<Case> cases = {
      {"placeholders in the path",
       "/desktop/{{target}}/{{arch}}/{{current_version}}",
       "0.2.2",
       {},
       {},
       {},
       "/desktop/linux/" + arch + "/0.2.2"},
      {"and in the query, where braces stay",
       "/q/{{bundle_type}}?t={{target}}&a={{arch}}&v={{current_version}}&k={{bundle_type}}",
       "0.2.2",
       {},
       {},
       {},
       "/q/" + kHere.bundle_type + "?t=linux&a=" + arch + "&v=0.2.2&k=" + kHere.bundle_type},
      {"the macOS platform's values",
       "/desktop/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}",
       "0.2.2",
       platform_values(UpdatePlatform::kMacOS),
       {},
       {},
       "/desktop/darwin/x86_64/0.2.2?b=app"},
      {"build metadata: the plus sign as %2B",
       "/v/{{current_version}}",
       "0.2.2+build.5",
       {},
       {},
       {},
       "/v/0.2.2%2Bbuild.5"},
      {"a pre-release", "/v/{{current_version}}", "0.2.2-rc.1", {}, {}, {}, "/v/0.2.2-rc.1"},
      {"a given target", "/t/{{target}}", "0.2.2", {}, "custom-target", {}, "/t/custom-target"},
      {"the updater's own Accept",
       "/h/accept",
       "0.2.2",
       {},
       {},
       {{"ACCEPT", "text/plain"}, {"X-Trace", "7"}},
       "/h/accept",
       {"text/plain"}},
  };
  // Every expected target answers 204, so each check ends as "none" and the target check below
  // shows which request was actually made.
  json routes = json::object();
  for (const auto& c : cases) routes[c.expected_target] = {{"status", 204}};
  server_->answer(routes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Updater up = updater({at(c.endpoint)}, json::object(), c.version);
    // Platform, target and headers are set after construction, overriding what make_updater chose,
    // and are read when the check builds the URL and the request.
    if (c.platform) up.platform = *c.platform;
    up.target = c.target;
    up.headers = c.headers;
    // Loaded again per case so that requests() holds only this case's request, which the size
    // check of one relies on.
    server_->answer(routes);
    EXPECT_EQ(outcome_line(check_for_update(up)), "none");
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["target"], c.expected_target);
    // The user agent stays the same in every case, including those whose current version carries a
    // pre-release or build metadata.
    EXPECT_EQ(requests[0]["headers"]["user-agent"], "vostrel-updater/0.2.2");
    std::vector<std::string> accept;
    // header_names keeps one entry per header line received, so collecting accept values from it
    // counts duplicates. The case with an upper-case ACCEPT expects exactly text/plain, so the
    // updater's header replaced the check's default instead of being sent beside it.
    for (const auto& name : requests[0]["header_names"]) {
      if (name == "accept") accept.push_back(requests[0]["headers"]["accept"]);
    }
    EXPECT_EQ(accept, c.expected_accept);
    // Other custom headers are passed through unchanged; only the case with headers sets X-Trace.
    if (!c.headers.empty()) {
      EXPECT_EQ(requests[0]["headers"]["x-trace"], "7");
    }
  }
}

TEST_F(UpdateEndpoint, ManifestsAndVersions) {
  const std::string u1 = "https://downloads.example/one.tar.gz";
  const std::string u2 = "https://downloads.example/two.tar.gz";
  // target, when set, names the one platform key to look up instead of the long and short fallback
  // keys.
  struct Case {
    const char* name;
    json manifest;
    std::string expected;
    std::optional<std::string> target = std::nullopt;
  };
  // Only the short key is present, so these manifests resolve through the second fallback after
  // the long key is missed.
  auto in_platforms = [&](const std::string& version) {
    return json{{"version", version}, {"platforms", {{kShortKey, entry_for(u1, "s1")}}}};
  };
  // The refusal lists both fallback keys in the order they are tried, long first.
  const std::string fallback_text = "error: None of the fallback platforms `[\"" + kLongKey +
                                    "\", \"" + kShortKey +
                                    "\"]` were found in the response `platforms` object";
  // The expected strings show that a leading lower-case v is removed however often it repeats. The
  // flat url and signature are used only when platforms is null or absent. The platform lookup
  // runs, and can fail, even for a version that is not newer. Build metadata counts as newer than
  // none.
  const std::vector<Case> cases = {
      {"v-prefixed, short key only", in_platforms("v0.3.0"), "update 0.3.0 " + u1 + " s1"},
      {"several v's", in_platforms("vvv0.3.0"), "update 0.3.0 " + u1 + " s1"},
      {"both keys: the longer first",
       {{"version", "0.3.0"},
        {"platforms", {{kShortKey, entry_for(u1, "s1")}, {kLongKey, entry_for(u2, "s2")}}}},
       "update 0.3.0 " + u2 + " s2"},
      {"flat form serves every key",
       {{"version", "0.3.0"}, {"url", u2}, {"signature", "s2"}, {"platforms", nullptr}},
       "update 0.3.0 " + u2 + " s2"},
      {"platform form ignores a top-level url",
       {{"version", "0.3.0"},
        {"url", u2},
        {"signature", "s2"},
        {"platforms", {{kShortKey, entry_for(u1, "s1")}}}},
       "update 0.3.0 " + u1 + " s1"},
      {"neither key, even for an older version",
       {{"version", "0.1.0"}, {"platforms", {{"windows-x86_64", entry_for(u1, "s1")}}}},
       fallback_text},
      {"a given target that is missing", in_platforms("0.3.0"),
       "error: the platform `custom` was not found in the response `platforms` object", "custom"},
      {"a given target that is there",
       {{"version", "0.3.0"}, {"platforms", {{"custom", entry_for(u2, "s2")}}}},
       "update 0.3.0 " + u2 + " s2",
       "custom"},
      // The version rule against 0.2.2, build metadata included.
      {"equal", in_platforms("0.2.2"), "none"},
      {"build metadata ranks above none", in_platforms("0.2.2+1"), "update 0.2.2+1 " + u1 + " s1"},
      {"a newer pre-release", in_platforms("0.2.3-beta.1"), "update 0.2.3-beta.1 " + u1 + " s1"},
      {"an earlier pre-release", in_platforms("0.2.2-rc.1"), "none"},
      {"older", in_platforms("0.2.1"), "none"},
      {"with both parts", in_platforms("v1.0.0-alpha.2+b.7"),
       "update 1.0.0-alpha.2+b.7 " + u1 + " s1"},
      // Manifests that are refused.
      {"flat without url",
       {{"version", "0.3.0"}, {"signature", "s"}},
       "error: the `url` field was not set on the updater response"},
      {"flat without signature",
       {{"version", "0.3.0"}, {"url", u1}},
       "error: the `signature` field was not set on the updater response"},
      {"no version", {{"url", u1}, {"signature", "s"}}, "error: missing field `version`"},
      {"a version that is not one", in_platforms("1.0"),
       "error: " + web::parse_semver("1.0").error()},
      {"an upper-case V is not dropped", in_platforms("V0.3.0"),
       "error: " + web::parse_semver("V0.3.0").error()},
      {"notes of the wrong kind",
       {{"version", "0.3.0"}, {"notes", 5}, {"url", u1}, {"signature", "s"}},
       "error: invalid type: integer `5`, expected a string"},
      {"platforms of the wrong kind",
       {{"version", "0.3.0"}, {"platforms", json::array()}},
       "error: invalid type: sequence, expected a map"},
      {"a platform entry with a relative url",
       {{"version", "0.3.0"}, {"platforms", {{kShortKey, entry_for("one.tar.gz", "s")}}}},
       "error: relative URL without a base"},
      {"a platform entry without a signature",
       {{"version", "0.3.0"}, {"platforms", {{kShortKey, {{"url", u1}}}}}},
       "error: missing field `signature`"},
      {"not an object", json::array({1}), "error: invalid type: sequence, expected a map"},
  };
  // Each manifest is served at a path made from its case index, and all are loaded once for the
  // whole table.
  json routes = json::object();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    routes["/m/" + std::to_string(i)] = {{"json", cases[i].manifest}};
  }
  server_->answer(routes);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // The default current version 0.2.2 is the reference for the version-rule cases.
    Updater up = updater({at("/m/" + std::to_string(i))});
    up.target = cases[i].target;
    EXPECT_EQ(outcome_line(check_for_update(up)), cases[i].expected);
  }
}

TEST_F(UpdateEndpoint, TheUpdateRecord) {
  // The leading v, the extra field and the fractional-second pub_date show that the record keeps
  // the raw manifest as sent, while its version field loses the v.
  const json manifest = {{"version", "v0.3.0"},
                         {"notes", "Corrections"},
                         {"pub_date", "2026-11-30T08:15:00.5+01:00"},
                         {"platforms", {{kShortKey, entry_for("https://d.example/a.tgz", "c2ln")}}},
                         {"extra", {1, 2}}};
  // The second route's pub_date has no seconds, no offset and a space instead of T, unlike the RFC
  // 3339 form of the first, so it reaches the date error.
  server_->answer({{"/record", {{"json", manifest}}},
                   {"/bad-date",
                    {{"json",
                      {{"version", "0.3.0"},
                       {"pub_date", "2026-11-30 08:15"},
                       {"url", "https://d.example/"},
                       {"signature", "s"}}}}}});
  Updater up = updater({at("/record")});
  // Headers set here should reach the record, but the Accept that the check itself adds should
  // not.
  up.headers = {{"X-Trace", "7"}};
  auto outcome = check_for_update(up);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  ASSERT_TRUE(outcome->has_value());
  const UpdateRecord& record = **outcome;
  EXPECT_EQ(record.version, "0.3.0");
  EXPECT_EQ(record.notes, "Corrections");
  EXPECT_EQ(record.date, "2026-11-30T08:15:00.5+01:00");
  EXPECT_EQ(record.download_url.href(), "https://d.example/a.tgz");
  EXPECT_EQ(record.signature, "c2ln");
  EXPECT_EQ(record.current_version, "0.2.2");
  EXPECT_EQ(record.target, "linux");
  EXPECT_EQ(record.raw_json, manifest);
  EXPECT_EQ(record.headers, (HttpHeaders{{"X-Trace", "7"}}));  // without the check's Accept
  EXPECT_EQ(record.config.pubkey, "k");
  // The bundle path is the directory holding kExecutable, which is what bundle_path_for gives for
  // a path outside a .app bundle.
  EXPECT_EQ(record.bundle_path, "/usr/lib/vostrel-desktop");
  EXPECT_EQ(record.transport.ca_file, server_->ca_file());

  auto bad_date = check_for_update(updater({at("/bad-date")}));
  ASSERT_FALSE(bad_date.ok());
  // rfind with position 0 only matches at the start, so this is a prefix test; the text after the
  // prefix comes from the date parser and is only required to be non-empty.
  EXPECT_EQ(bad_date.error().rfind("invalid value for `pub_date`: ", 0), 0u) << bad_date.error();
  EXPECT_GT(bad_date.error().size(), std::string("invalid value for `pub_date`: ").size());
}

TEST_F(UpdateEndpoint, EndpointsInOrder) {
  // closed_port names a local port with nothing listening, so a request there fails to connect and
  // never shows up in the server's targets.
  const std::string closed = "https://127.0.0.1:" + std::to_string(closed_port()) + "/gone";
  const json valid = {{"version", "0.3.0"}, {"url", "https://d.example/a"}, {"signature", "s"}};
  const json no_version = {{"url", "https://d.example/a"}, {"signature", "s"}};
  server_->answer({});
  struct Case {
    const char* name;
    std::vector<std::string> endpoints;
    std::string expected;
    std::vector<std::string> asked;  // in order
  };
  // Connection failures report this text with the URL that failed.
  const std::string sending = "error: error sending request for url (" + closed + ")";
  // Together the cases give the loop's rules. A refused connection or a non-2xx status moves on to
  // the next endpoint. 204 ends with no update and drops any earlier failure. A body that is not
  // JSON ends the loop at once. A connection or manifest error is remembered and replaced by any
  // later one, while later statuses leave it as is. With nothing remembered, the generic fetch
  // text is returned.
  const std::vector<Case> cases = {
      {"unreachable, then 503", {closed, at("/503")}, sending, {"/503"}},
      {"500, then 204", {at("/500"), at("/204")}, "none", {"/500", "/204"}},
      {"not JSON stops",
       {at("/not-json"), at("/valid")},
       "error: error decoding response body",
       {"/not-json"}},
      {"no version, then a valid one",
       {at("/no-version"), at("/valid")},
       "update 0.3.0 https://d.example/a s",
       {"/no-version", "/valid"}},
      {"no version, then 500: remembered",
       {at("/no-version"), at("/500")},
       "error: missing field `version`",
       {"/no-version", "/500"}},
      {"no version, then unreachable: replaced",
       {at("/no-version"), closed},
       sending,
       {"/no-version"}},
      {"unreachable, then no version: replaced",
       {closed, at("/no-version")},
       "error: missing field `version`",
       {"/no-version"}},
      {"204 drops a remembered failure", {closed, at("/204"), at("/valid")}, "none", {"/204"}},
      {"every endpoint passed over",
       {at("/404"), at("/500")},
       "error: Could not fetch a valid release JSON from the remote",
       {"/404", "/500"}},
      {"the first valid one ends the loop",
       {at("/valid"), at("/500")},
       "update 0.3.0 https://d.example/a s",
       {"/valid"}},
      {"any 2xx but 204 carries a manifest",
       {at("/203")},
       "update 0.3.0 https://d.example/a s",
       {"/203"}},
      {"a body over the limit",
       {at("/huge"), at("/valid")},
       "error: error decoding response body: the body is larger than the 1 MiB limit",
       {"/huge"}},
      {"a body at the limit is read (and is not JSON)",
       {at("/at-limit")},
       "error: error decoding response body",
       {"/at-limit"}},
      {"an https redirect is followed",
       {at("/moved")},
       "update 0.3.0 https://d.example/a s",
       {"/moved", "/valid"}},
      {"a redirect to http is refused",
       {at("/to-http")},
       "error: error following redirect for url (" + at("/to-http") + ")",
       {"/to-http"}},
      {"too many redirects",
       {at("/loop")},
       "error: error following redirect for url (" + at("/loop") + ")",
       {}},
  };
  // /500 and /203 both carry a valid manifest, so only the status decides whether it is used.
  // /huge sends 1048577 bytes, one over the 1 MiB limit, and /at-limit sends exactly 1048576
  // bytes, which is still read.
  const json routes = {
      {"/503", {{"status", 503}}},
      {"/500", {{"status", 500}, {"json", valid}}},
      {"/204", {{"status", 204}}},
      {"/not-json", {{"body", "<html>not json</html>"}}},
      {"/valid", {{"json", valid}}},
      {"/no-version", {{"json", no_version}}},
      {"/203", {{"status", 203}, {"json", valid}}},
      {"/huge", {{"size", (1 << 20) + 1}}},
      {"/at-limit", {{"size", 1 << 20}}},
      {"/moved", {{"status", 302}, {"headers", {{"Location", at("/valid")}}}}},
      {"/to-http",
       {{"status", 302},
        {"headers", {{"Location", "http://127.0.0.1:" + std::to_string(closed_port()) + "/x"}}}}},
      {"/loop", {{"status", 302}, {"headers", {{"Location", at("/loop")}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reloaded per case so that targets() lists only this case's requests.
    server_->answer(routes);
    EXPECT_EQ(outcome_line(check_for_update(updater(c.endpoints))), c.expected);
    // Cases with no expected targets, such as the redirect loop, leave the request list unchecked,
    // so the number of hops is not pinned.
    if (!c.asked.empty()) {
      EXPECT_EQ(server_->targets(), c.asked);
    }
  }
}

TEST_F(UpdateEndpoint, TransportVerificationAndTimeOut) {
  // /stall holds its 204 back; the checks below expect the shortened time-outs to give up before
  // it arrives.
  server_->answer({{"/204", {{"status", 204}}}, {"/stall", {{"stall", 5}, {"status", 204}}}});
  const std::string by_address =
      "https://127.0.0.1:" + std::to_string(server_->port()) + "/204";  // not the cert's name
  // trust_ca false removes the CA file from the transport, so the server's certificate is accepted
  // only when certificate verification is turned off.
  struct Case {
    const char* name;
    std::string endpoint;
    json flags;
    bool trust_ca;
    std::string expected;
  };
  // The last case shows that allowing http in the configuration does not change the server: it
  // speaks only TLS, so the plain request fails as a sending error.
  const std::vector<Case> cases = {
      {"trusted, and the name matches", at("/204"), json::object(), true, "none"},
      {"not trusted", at("/204"), json::object(), false,
       "error: error sending request for url (" + at("/204") + ")"},
      {"not trusted, certificates not verified",
       at("/204"),
       {{"dangerousAcceptInvalidCerts", true}},
       false,
       "none"},
      {"another name", by_address, json::object(), true,
       "error: error sending request for url (" + by_address + ")"},
      {"another name, host names not verified",
       by_address,
       {{"dangerousAcceptInvalidHostnames", true}},
       true,
       "none"},
      {"an insecure endpoint, when allowed, still meets only TLS here",
       "http://127.0.0.1:" + std::to_string(server_->port()) + "/204",
       {{"dangerousInsecureTransportProtocol", true}},
       true,
       "error: error sending request for url (http://127.0.0.1:" + std::to_string(server_->port()) +
           "/204)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags land in the plug-in entry, so they pass through read_updater_config like a real
    // configuration.
    Updater up = updater({c.endpoint}, c.flags);
    // Cleared on the built updater's transport, after make_updater has run.
    if (!c.trust_ca) up.transport.ca_file.reset();
    EXPECT_EQ(outcome_line(check_for_update(up)), c.expected);
  }

  // A server that stalls is given up after the updater's time-out, not when it answers.
  Updater stalled = updater({at("/stall"), at("/204")});
  // 300 ms only cuts the first endpoint's wait short; after it gives up, the check moves on to
  // /204.
  stalled.transport.total_timeout = std::chrono::milliseconds(300);
  const auto started = std::chrono::steady_clock::now();
  auto outcome = check_for_update(stalled);
  // The second endpoint, asked after the first gave up, answers 204.
  EXPECT_EQ(outcome_line(outcome), "none");
  // Four seconds bounds the whole check, far under the helper's ten-second total time-out, so
  // passing shows the shortened limit took effect.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  Updater alone = updater({at("/stall")});
  // The transport keeps the helper's ten-second total here, so the error can only come from the
  // updater's timeout field.
  alone.timeout = std::chrono::milliseconds(300);  // the updater's own time-out wins
  EXPECT_EQ(outcome_line(check_for_update(alone)),
            "error: error sending request for url (" + at("/stall") + ")");
}

TEST(UpdaterConfiguration, ReadAtStart) {
  struct Case {
    const char* name;
    json entry;
    std::optional<std::string> error;  // nothing: accepted
  };
  const std::string insecure(kInsecureEndpointText);
  // Every endpoint must be https unless dangerousInsecureTransportProtocol is set, and one bad
  // endpoint refuses the whole list. Wrong JSON kinds give type errors naming the value found. An
  // entry with nothing set is accepted, since reading requires neither endpoints nor pubkey.
  const std::vector<Case> cases = {
      {"https", {{"endpoints", {"https://u.example/{{target}}"}}, {"pubkey", "k"}}, {}},
      {"http is refused", {{"endpoints", {"http://u.example/"}}}, insecure},
      {"one http among others",
       {{"endpoints", {"https://u.example/", "http://u.example/"}}},
       insecure},
      {"another scheme", {{"endpoints", {"ftp://u.example/"}}}, insecure},
      {"http when allowed",
       {{"endpoints", {"http://u.example/"}}, {"dangerousInsecureTransportProtocol", true}},
       {}},
      {"not a URL", {{"endpoints", {""}}}, "relative URL without a base"},
      {"endpoints not a list",
       {{"endpoints", "https://u.example/"}},
       "invalid type: string \"https://u.example/\", expected a sequence"},
      {"an endpoint not a string",
       {{"endpoints", {5}}},
       "invalid type: integer `5`, expected a string"},
      {"a flag not a boolean",
       {{"endpoints", json::array()}, {"dangerousAcceptInvalidCerts", "yes"}},
       "invalid type: string \"yes\", expected a boolean"},
      {"nothing set", json::object(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = read_updater_config(c.entry);
    if (c.error) {
      ASSERT_FALSE(config.ok());
      EXPECT_EQ(config.error(), *c.error);
    } else {
      EXPECT_TRUE(config.ok()) << config.error();
    }
  }
  // The built-in entry passes, and keeps its template and flags.
  const auto context = shell::testing::make_context();
  auto built_in = read_updater_config(context.configuration.plugins.at("updater"));
  ASSERT_TRUE(built_in.ok()) << built_in.error();
  ASSERT_EQ(built_in->endpoints.size(), 1u);
  // The placeholders survive parsing as percent-encoded braces, %7B and %7D, and the request test
  // shows they are still substituted at check time.
  EXPECT_EQ(built_in->endpoints[0].href(),
            shell::testing::service_origin() +
                "/desktop/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D");
  // An empty public key still passes reading.
  EXPECT_EQ(built_in->pubkey, "");
  EXPECT_FALSE(built_in->dangerous_accept_invalid_certs);
  EXPECT_EQ(built_in->windows, (json{{"installMode", "passive"}}));
}

TEST(UpdaterPlatform, ValuesKeysAndBundlePath) {
  const PlatformValues mac = platform_values(UpdatePlatform::kMacOS);
  EXPECT_EQ(mac.target, "darwin");
  EXPECT_EQ(mac.arch, "x86_64");
  EXPECT_EQ(mac.bundle_type, "app");
  // The long key joins target, arch and bundle type; the short one drops the bundle type.
  EXPECT_EQ(platform_keys(mac), (std::vector<std::string>{"darwin-x86_64-app", "darwin-x86_64"}));
  // These tests run on Linux, where the bundle type comes from the build settings.
  EXPECT_EQ(this_platform(), UpdatePlatform::kLinux);
  const PlatformValues linux_values = platform_values(UpdatePlatform::kLinux);
  EXPECT_EQ(linux_values.target, "linux");
  EXPECT_EQ(linux_values.bundle_type, settings::kPackageKind);
#if defined(__x86_64__)
  // The arch is only pinned on x86_64 builds.
  EXPECT_EQ(linux_values.arch, "x86_64");
#endif

  struct Case {
    const char* executable;
    const char* bundle;  // null: refused
  };
  // An executable inside X.app/Contents/MacOS yields the .app directory, even at the root; any
  // other absolute path yields its parent directory; relative paths are refused.
  const std::vector<Case> cases = {
      {"/Applications/Vostrel.app/Contents/MacOS/Vostrel", "/Applications/Vostrel.app"},
      {"/opt/a b/Vostrel.app/Contents/MacOS/Vostrel", "/opt/a b/Vostrel.app"},
      {"/usr/lib/vostrel-desktop/vostrel-desktop", "/usr/lib/vostrel-desktop"},
      {"/Contents/MacOS/Vostrel", "/"},
      {"Contents/MacOS/Vostrel", nullptr},
      {"vostrel-desktop", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable);
    auto bundle = bundle_path_for(c.executable);
    if (c.bundle) {
      ASSERT_TRUE(bundle.ok()) << bundle.error();
      EXPECT_EQ(bundle.value(), c.bundle);
    } else {
      ASSERT_FALSE(bundle.ok());
      EXPECT_EQ(bundle.error(), "Failed to determine updater package extract path.");
    }
  }

  // An empty configuration has no endpoints, which make_updater refuses.
  auto none = make_updater(UpdaterConfig{}, web::parse_semver("0.2.2").value(), {}, kExecutable);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Updater does not have any endpoints set.");
  // bundle_path_for refuses relative paths, so the running executable's path is expected to be
  // absolute.
  auto here = current_executable();
  ASSERT_TRUE(here.ok()) << here.error();
  EXPECT_TRUE(here->is_absolute());
}

// Reading accepts the template; substituting target into the host happens only at check time.
TEST(UpdaterPlatform, AnExpandedEndpointThatIsNotAUrlStopsTheCheck) {
  auto config = read_updater_config(
      {{"endpoints", {"https://{{target}}.invalid/x", "https://127.0.0.1:1/never"}}});
  ASSERT_TRUE(config.ok()) << config.error();
  auto up = make_updater(config.value(), web::parse_semver("0.2.2").value(), {}, kExecutable);
  ASSERT_TRUE(up.ok());
  // The space makes the expanded host invalid, so the error is the URL parser's own text rather
  // than a connection failure from the second endpoint.
  up->target = "a b";
  auto outcome = check_for_update(up.value());
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "invalid domain character");
}

}  // namespace
}  // namespace vostrel::app_updater
