// The parser's one-pass path for URLs of the common shape against its state machine: over every
// input of the web-platform-tests data and 200 variants of each, whatever the one-pass path
// takes, it answers exactly as the state machine does, component by component.
#include "web/url_common_shape.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "web/url.h"

namespace vostrel::web {
namespace {

// One conformance input, with its base URL text when the data gives the base as a string.
struct Case {
  std::string input;
  std::optional<std::string> base;
};

// Reads the web-platform-tests URL data from the test data directory named at build time. Entries
// that aren't objects are skipped, and a base that isn't a string is left empty.
std::vector<Case> wpt_cases() {
  std::ifstream file(VOSTREL_TESTDATA_DIR "/wpt/urltestdata.json", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<Case> out;
  for (const auto& c : nlohmann::json::parse(text.str())) {
    if (!c.is_object()) continue;
    Case one{c.at("input").get<std::string>(), std::nullopt};
    if (c.at("base").is_string()) one.base = c.at("base").get<std::string>();
    out.push_back(std::move(one));
  }
  return out;
}

// Every component the accessors give, in one text, so that a difference shows where it is.
std::string components(const Url& url) {
  std::ostringstream out;
  out << "href=" << url.href() << " scheme=" << url.scheme() << " username=" << url.username()
      << " password=" << url.password() << " has_host=" << url.has_host() << " host=" << url.host()
      << " port=" << (url.port() ? std::to_string(*url.port()) : "-") << " path=" << url.path()
      << " opaque=" << url.has_opaque_path()
      << " query=" << (url.query() ? "?" + std::string(*url.query()) : "-")
      << " fragment=" << (url.fragment() ? "#" + std::string(*url.fragment()) : "-")
      << " special=" << url.is_special();
  return out.str();
}

// Checks the same accessors that components prints, so a failed comparison can be shown as both
// texts.
bool same_components(const Url& a, const Url& b) {
  return a.href() == b.href() && a.scheme() == b.scheme() && a.username() == b.username() &&
         a.password() == b.password() && a.has_host() == b.has_host() && a.host() == b.host() &&
         a.port() == b.port() && a.path() == b.path() &&
         a.has_opaque_path() == b.has_opaque_path() && a.query() == b.query() &&
         a.fragment() == b.fragment() && a.is_special() == b.is_special();
}

// Quotes the input as a JSON string, escaping control bytes. The replace handler turns invalid
// UTF-8 into U+FFFD instead of throwing, so any variant can be printed.
std::string printable(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Compares the two paths on one input; returns "" when they agree or the one-pass path
// declines, else what differs. Counts the inputs the one-pass path took.
std::string compare_paths(const std::string& input, const Url* base, int& taken) {
  // Url::parse with the base must first agree with the state machine, both in success and in each
  // component or the error text; only then is the one-pass path tried.
  const auto general = url_detail::parse_by_state_machine(input, base);
  const auto whole = Url::parse(input, base);
  if (whole.ok() != general.ok() ||
      (whole.ok() ? !same_components(*whole, *general) : whole.error() != general.error())) {
    return printable(input) + ": Url::parse differs from the state machine\n";
  }
  // The one-pass path gets no base, so an input it takes must give the same URL whatever base the
  // state machine was given. Running each input under three bases holds it to that.
  const auto fast = url_detail::parse_common_shape(input);
  if (!fast) return "";
  ++taken;
  // Taking an input that the state machine refuses counts as a difference too.
  if (!general.ok()) {
    return printable(input) + ": one pass gives " + fast->href() + ", the state machine \"" +
           general.error() + "\"\n";
  }
  if (same_components(*fast, *general)) return "";
  return printable(input) + ":\n  one pass      " + components(*fast) + "\n  state machine " +
         components(*general) + "\n";
}

// Edits that steer the parser: delimiters, dot segments, escapes, case, blanks, ports, IPv4
// forms, credentials, non-ASCII bytes, and heads of the common shape.
std::string variant(const std::string& input, std::mt19937& random) {
  static constexpr std::string_view kPieces[] = {"/",
                                                 "//",
                                                 "\\",
                                                 ".",
                                                 "..",
                                                 "%2e",
                                                 "%2E",
                                                 "?",
                                                 "#",
                                                 "@",
                                                 ":",
                                                 ":80",
                                                 ":443",
                                                 ":0",
                                                 ":65536",
                                                 "[",
                                                 "]",
                                                 "A",
                                                 "z",
                                                 "0",
                                                 "1.2.3.4",
                                                 "0x7f",
                                                 "255",
                                                 "-",
                                                 "_",
                                                 " ",
                                                 "\t",
                                                 "\n",
                                                 "%",
                                                 "%41",
                                                 "'",
                                                 "\"",
                                                 "<",
                                                 ">",
                                                 "^",
                                                 "`",
                                                 "{",
                                                 "|",
                                                 "\xC3\xA9",
                                                 "\x7F",
                                                 std::string_view("\0", 1),
                                                 "xn--",
                                                 "https://",
                                                 "HTTP://",
                                                 "ws://",
                                                 "ftp://",
                                                 "file://",
                                                 "foo://",
                                                 "mailto:",
                                                 "https://a.b/",
                                                 "http://x:8080/p?q#f"};
  // Operations 0 and 1 both insert a piece, so inserting is twice as likely as any other edit.
  std::uniform_int_distribution<int> op(0, 5);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::string out = input;
  // random() % 3 gives 0 to 2, so each variant gets one to three edits.
  for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
    // The position may equal the size, so an insert can land at the end; erase and flip then do
    // nothing.
    std::uniform_int_distribution<std::size_t> where(0, out.size());
    const std::size_t at = where(random);
    switch (op(random)) {
      case 0:
      case 1:
        out.insert(at, kPieces[piece(random)]);
        break;
      case 2:
        // Erases 1 to 3 bytes; std::string::erase stops at the end when fewer remain.
        if (at < out.size()) out.erase(at, 1 + random() % 3);
        break;
      case 3:
        // XOR with 0x20 swaps the case of an ASCII letter but turns other bytes into other
        // characters, such as '/' into a control byte.
        if (at < out.size()) out[at] = static_cast<char>(out[at] ^ 0x20);
        break;
      case 4:
        out = std::string(kPieces[piece(random)]) + out;
        break;
      default:
        out += kPieces[piece(random)];
        break;
    }
  }
  return out;
}

TEST(UrlCommonShape, AnswersAsTheStateMachineOverTheConformanceInputsAndTheirVariants) {
  const auto cases = wpt_cases();
  // The count pins the data file, so a changed file shows up here rather than as a quietly
  // different run.
  ASSERT_EQ(cases.size(), 891u);
  const auto fixed_base = Url::parse("https://user:pw@vostrel.fr:8443/a/b?q#f");
  ASSERT_TRUE(fixed_base.ok());
  // A fixed seed gives the same variants on each run of a given build, so a reported difference
  // can be reproduced.
  std::mt19937 random(20261216);
  int taken = 0, compared = 0;
  std::string differences;
  for (const auto& c : cases) {
    std::optional<Result<Url>> base;
    if (c.base) base.emplace(Url::parse(*c.base));
    // Null when the case has no base or its base does not parse; that run then repeats the
    // base-less one.
    const Url* own_base = base && base->ok() ? &base->value() : nullptr;
    std::vector<std::string> inputs = {c.input};
    // Each case yields its own input plus 200 variants. Each is tried with no base, its own base,
    // and a fixed base that carries credentials, a port, a query and a fragment: 891 × 201 × 3 =
    // 537,273 comparisons.
    for (int i = 0; i < 200; ++i) inputs.push_back(variant(c.input, random));
    for (const auto& input : inputs) {
      for (const Url* b : {static_cast<const Url*>(nullptr), own_base, &*fixed_base}) {
        differences += compare_paths(input, b, taken);
        ++compared;
      }
    }
    // Stops once the report passes 4000 characters to keep the output readable. The check runs
    // after each case, so one case can add more text first.
    ASSERT_LT(differences.size(), 4000u) << differences;
  }
  EXPECT_EQ(differences, "");
  // The one-pass path must see real work, or agreeing would prove nothing.
  EXPECT_GT(taken, compared / 50) << taken << " of " << compared;
}

// What the one-pass path takes and what it leaves to the state machine. Leaving more is never
// wrong, but the program's own URLs must not pay for the state machine.
TEST(UrlCommonShape, TakesTheProgramsOwnUrlsAndLeavesTheRest) {
  const struct {
    const char* input;
    bool taken;
  } kCases[] = {
      {"https://vostrel.fr/fr/rooms", true},
      {"https://www.vostrel.fr/fr/sign-in?system_oauth=1&redirect=%2Ffr%2Frooms", true},
      {"https://vostrel.fr/fr/oauth-browser?provider=google#state", true},
      {"vostrel://auth/callback?code=abc123&state=xyz", true},
      {"http://localhost:3000/fr/rooms", true},
      {"http://127.0.0.1:3000/", true},
      {"HTTPS://Vostrel.FR", true},
      {"https://vostrel.fr:443/", true},
      {"file:///home/a", false},
      {"https://user@vostrel.fr/", false},
      {"https://vostrel.fr/a/../b", false},
      {"https://vostrel.fr/%2e/b", false},
      {"https://vostrel.fr\\a", false},
      {"https://xn--caf-dma.fr/caf\xC3\xA9", false},
      {"https://caf%C3%A9.fr/", false},
      {"https://0x7f.1/", false},
      {"https://[::1]/", false},
      {" https://vostrel.fr/", false},
      {"https://vostrel.fr/a b", false},
      {"https:vostrel.fr", false},
      {"mailto:someone@vostrel.fr", false},
  };
  // Only has_value is checked here; what a taken URL holds is left to the comparison test above.
  // Taken inputs include a custom scheme with a host, an upper-case scheme and host, and an
  // explicit 443. Left to the state machine: credentials, dot segments (even escaped), a
  // backslash, non-ASCII or escaped hosts, hexadecimal IPv4, IPv6, blanks, a scheme without
  // slashes, file and mailto.
  for (const auto& c : kCases) {
    EXPECT_EQ(url_detail::parse_common_shape(c.input).has_value(), c.taken) << c.input;
  }
}

}  // namespace
}  // namespace vostrel::web
