/*
 * Tests parse_semver, to_string and the comparison operators of SemVer. It covers field values,
 * exact round trips and refusals with their exact messages. It also checks orderings given as
 * ascending lists, which expect_ascending checks pair by pair through the helper v.
 */
#include "web/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vostrel::web {
namespace {

TEST(SemVerParse, ReadsEveryPart) {
  // Pre-release and build parts are split on dots into strings, and build identifiers keep their
  // leading zeros, as "007" shows.
  const auto v = parse_semver("1.22.333-alpha.1.x-y+build.007.sha-5");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 22u);
  EXPECT_EQ(v->patch, 333u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"alpha", "1", "x-y"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "007", "sha-5"}));
}

// The largest case is 2^64 − 1, the top of the 64-bit range; the refusal table's overflow case is
// one above it.
TEST(SemVerParse, TextFormRoundTrips) {
  struct Case {
    const char* text;
  } cases[] = {{"0.2.2"},
               {"0.0.0"},
               {"1.0.0-rc.1"},
               {"1.0.0+20130313144700"},
               {"1.0.0-beta+exp.sha.5114f85"},
               {"1.0.0--.-"},
               {"18446744073709551615.0.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = parse_semver(c.text);
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(to_string(*v), c.text);
  }
}

// Messages are compared exactly, and a byte outside ASCII is named by its hex value, as 0xc3
// shows.
TEST(SemVerParse, RefusesWhatIsNotStrictSemVer) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  } cases[] = {
      {"empty", "", "empty string, expected a semver version"},
      {"two numbers", "1.2", "unexpected end of input after minor version number"},
      {"no patch digits", "1.2.", "unexpected end of input while parsing patch version number"},
      {"leading v", "v1.2.3", "unexpected character 'v' while parsing major version number"},
      {"leading blank", " 1.2.3", "unexpected character ' ' while parsing major version number"},
      {"trailing blank", "1.2.3 ", "unexpected character ' ' after patch version number"},
      {"leading zero major", "01.2.3", "invalid leading zero in major version number"},
      {"leading zero minor", "1.02.3", "invalid leading zero in minor version number"},
      {"leading zero patch", "1.2.03", "invalid leading zero in patch version number"},
      {"overflow", "18446744073709551616.0.0",
       "value of major version number exceeds the 64-bit range"},
      {"four numbers", "1.2.3.4", "unexpected character '.' after patch version number"},
      {"empty pre-release", "1.2.3-", "empty identifier segment in pre-release identifier"},
      {"empty pre-release part", "1.2.3-a..b",
       "empty identifier segment in pre-release identifier"},
      {"pre-release leading zero", "1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"pre-release bad char", "1.2.3-a_b", "unexpected character '_' in pre-release identifier"},
      {"empty build", "1.2.3+", "empty identifier segment in build metadata"},
      {"empty build after pre", "1.2.3-a+", "empty identifier segment in build metadata"},
      {"second plus", "1.2.3+a+b", "unexpected character '+' in build metadata"},
      {"non-ascii", "1.2.3-\xC3\xA9", "unexpected character byte 0xc3 in pre-release identifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto v = parse_semver(c.text);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error(), c.error);
  }
}

// The leading-zero rule covers only numeric pre-release identifiers longer than "0". "0a" is
// alphanumeric, and build metadata is exempt.
TEST(SemVerParse, AcceptsAlphanumericStartingWithZeroAndBuildLeadingZeros) {
  EXPECT_TRUE(parse_semver("1.0.0-0a").ok());
  EXPECT_TRUE(parse_semver("1.0.0-0").ok());
  EXPECT_TRUE(parse_semver("1.0.0+001").ok());
}

// Parses the text, or records a failure and returns a default SemVer, so one bad text does not
// stop the comparisons that follow.
SemVer v(const char* text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : SemVer{};
}

// Each list is in strictly ascending order.
void expect_ascending(const std::vector<const char*>& texts) {
  // Each neighbouring pair is checked with <, > and == separately, so an error in any one of the
  // three operators shows up.
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    SCOPED_TRACE(std::string(texts[i]) + " < " + texts[i + 1]);
    EXPECT_TRUE(v(texts[i]) < v(texts[i + 1]));
    EXPECT_TRUE(v(texts[i + 1]) > v(texts[i]));
    EXPECT_FALSE(v(texts[i]) == v(texts[i + 1]));
  }
}

TEST(SemVerOrder, NumbersCompareAsNumbers) {
  expect_ascending({"1.0.0", "2.0.0", "2.1.0", "2.1.1", "2.10.0", "10.0.0"});
}

TEST(SemVerOrder, PreReleasePrecedenceOfTheSemVerStandard) {
  expect_ascending({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                    "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"});
}

// Unlike SemVer precedence, which ignores build metadata, these lists expect build metadata to
// order versions that are otherwise equal. For example, 1.0.0 < 1.0.0+1 < 1.0.0+01.
TEST(SemVerOrder, BuildMetadataTakesPart) {
  // None ranks below any; numeric below alphanumeric; at equal value more digits rank above;
  // a longer list above an equal shared part.
  expect_ascending(
      {"1.0.0", "1.0.0+1", "1.0.0+01", "1.0.0+2", "1.0.0+10", "1.0.0+10.a", "1.0.0+a", "1.0.0+b"});
  // Pre-release decides before build metadata.
  expect_ascending({"1.0.0-rc.1+9", "1.0.0-rc.2+1", "1.0.0+0"});
  // Numeric build identifiers compare by value beyond 64 bits.
  expect_ascending({"1.0.0+99999999999999999999", "1.0.0+100000000000000000000"});
}

// "Newer" means strictly greater than the current version. "0.2.2+1" is newer because build
// metadata takes part, "0.2.2-rc.1" is below 0.2.2, and "0.10.0" is above it because 10 > 2 as
// numbers.
TEST(SemVerOrder, UpdateDecisionAgainstTheRunningVersion) {
  const SemVer current = v("0.2.2");
  struct Case {
    const char* release;
    bool newer;
  } cases[] = {{"0.2.2", false},      {"0.2.2+1", true}, {"0.2.3-beta.1", true},
               {"0.2.2-rc.1", false}, {"0.2.1", false},  {"0.10.0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    EXPECT_EQ(v(c.release) > current, c.newer);
  }
  EXPECT_TRUE(v("1.0.0+2") > v("1.0.0+1"));
  EXPECT_TRUE(v("1.0.0+1") > v("1.0.0"));
  EXPECT_TRUE(v("1.0.0+1") == v("1.0.0+1"));
}

}  // namespace
}  // namespace vostrel::web
