/*
 * Tests label patterns and URL globs. expect_matches parses each case's pattern with
 * parse_label_pattern, requires the parse to succeed and keep the pattern's text unchanged, then
 * compares label_pattern_matches against the expected answer. The tables fix literal comparison,
 * "?" and "*", "**" as a whole path component, bracket classes, stray UTF-8 bytes, and the parse
 * error texts with their character positions. The last test compiles a URL scope with compile_glob
 * and allows a URL when any of its globs matches it through glob_matches.
 */
#include "web/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vostrel::web {
namespace {

// One match case: the name appears in the failure trace, and matches is the answer expected for
// text against pattern.
struct MatchCase {
  const char* name;
  const char* pattern;
  const char* text;
  bool matches;
};

void expect_matches(const std::vector<MatchCase>& cases) {
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<LabelPattern> pattern = parse_label_pattern(c.pattern);
    ASSERT_TRUE(pattern.ok()) << pattern.error();
    // The parsed pattern keeps its source text as given, byte for byte.
    EXPECT_EQ(pattern->pattern_text, c.pattern);
    EXPECT_EQ(label_pattern_matches(*pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

// A pattern of literals alone compares exactly: no case folding, no trimming of spaces, no prefix
// or suffix match.
TEST(LabelPattern, MainMatchesOnlyMain) {
  expect_matches({
      {"exact", "main", "main", true},
      {"capitalised label", "main", "Main", false},
      {"all capitals", "main", "MAIN", false},
      {"longer label", "main", "main2", false},
      {"label with a prefix", "main", "xmain", false},
      {"trailing space", "main", "main ", false},
      {"leading space", "main", " main", false},
      {"shorter label", "main", "mai", false},
      {"empty label", "main", "", false},
  });
}

// "?" and a class take one UTF-8 character, not one byte: the two-byte character that ends "caf"
// is matched by one "?" and not by two. Unlike shell globs, "*" and "?" also take "/" and a
// leading ".".
TEST(LabelPattern, Wildcards) {
  expect_matches({
      {"question mark takes one character", "ma?n", "main", true},
      {"question mark needs a character", "main?", "main", false},
      {"question mark takes one Unicode character, not a byte", "caf?", "caf\xC3\xA9", true},
      {"question mark does not take two bytes of one character", "caf??", "caf\xC3\xA9", false},
      {"star takes an empty run", "main*", "main", true},
      {"star takes a run", "main*", "main-settings", true},
      {"star in the middle", "m*n", "mxyzn", true},
      {"star needs the tail", "m*n", "mxyz", false},
      {"star runs over slashes", "a*b", "a/x/b", true},
      {"star runs over a leading dot", "*", ".hidden", true},
      {"question mark takes a slash", "a?b", "a/b", true},
      {"lone star matches empty text", "*", "", true},
      {"several stars backtrack", "*a*b*c", "xaxbxbxc", true},
      {"several stars fail", "*a*b*c", "xaxbxbx", false},
      {"star before literal at the end", "*.fr", "vostrel.fr", true},
      {"comparison is case-sensitive", "Ma*", "main", false},
      {"empty pattern matches only empty text", "", "", true},
      {"empty pattern against text", "", "x", false},
  });
}

TEST(LabelPattern, RecursiveRuns) {
  expect_matches({
      {"double star alone matches anything", "**", "a/b/c", true},
      {"double star alone matches empty", "**", "", true},
      {"no directory between", "a/**/b", "a/b", true},
      {"one directory between", "a/**/b", "a/x/b", true},
      {"several directories between", "a/**/b", "a/x/y/b", true},
      {"tail must follow a slash", "a/**/b", "a/xb", false},
      {"leading recursive run", "**/b", "b", true},
      {"leading recursive run with directories", "**/b", "x/y/b", true},
      {"leading recursive run needs a whole component", "**/b", "xb", false},
      {"trailing recursive run", "a/**", "a/x/y", true},
      {"trailing recursive run after the slash", "a/**", "a/", true},
      {"trailing recursive run needs the slash", "a/**", "a", false},
      {"star after recursive run", "**/*.txt", "d/e/f.txt", true},
  });
}

// Classes follow shell rules: a "]" right after "[" or "[!" is a member, a trailing "-" is
// literal, "?" and "*" inside are literal, and a range whose ends are reversed contains nothing.
TEST(LabelPattern, CharacterClasses) {
  expect_matches({
      {"member", "[abc]", "b", true},
      {"not a member", "[abc]", "d", false},
      {"range", "win[0-9]", "win7", true},
      {"outside range", "win[0-9]", "winx", false},
      {"negated class", "[!abc]", "d", true},
      {"negated class refuses a member", "[!abc]", "a", false},
      {"closing bracket first is a member", "[]a]", "]", true},
      {"closing bracket after bang is a member", "[!]a]", "]", false},
      {"negated closing bracket takes other characters", "[!]a]", "b", true},
      {"dash at the end is literal", "[a-]", "-", true},
      {"question mark inside class is literal", "[?]", "x", false},
      {"star inside class is literal", "[*]", "*", true},
      {"class takes one character only", "[a-z]", "ab", false},
      {"class with Unicode range", "[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
      {"class is case-sensitive", "[a-z]", "M", false},
      {"reversed range matches nothing", "[z-a]", "m", false},
  });
}

// Bytes that are not well-formed UTF-8 can still match "?" and "*", each stray byte counted as one
// character.
TEST(LabelPattern, MalformedTextNeverMatchesLiterals) {
  // A stray byte matches only wildcards, never a different literal character.
  expect_matches({
      {"stray byte against question mark", "a?", "a\xFF", true},
      {"stray byte against literal", "a\xC3\xBF", "a\xFF", false},
      {"truncated sequence against star", "a*", "a\xC3", true},
      // Patterns of literals alone are compared as bytes; these are where that could differ.
      {"stray byte against the same stray byte", "a\xFF", "a\xFF", true},
      {"stray byte against another stray byte", "a\xFF", "a\xFE", false},
      {"truncated sequence against the whole character", "a\xC3", "a\xC3\xA9", false},
      {"two-byte character against itself", "caf\xC3\xA9", "caf\xC3\xA9", true},
  });
}

// Error texts quote the pattern and give the position of the offending character counted in
// characters: in "a**" the "**" starts at character 1, and after a two-byte character the "[" is
// at character 1 although it is at byte 2.
TEST(LabelPattern, ErrorTexts) {
  struct ErrorCase {
    const char* name;
    const char* pattern;
    const char* error;
  };
  const ErrorCase cases[] = {
      {"three stars", "a/***", "invalid glob `a/***`: three or more `*` in a row at character 2"},
      {"four stars", "****", "invalid glob `****`: three or more `*` in a row at character 0"},
      {"double star after text", "a**",
       "invalid glob `a**`: `**` must be a whole path component at character 1"},
      {"double star before text", "**a",
       "invalid glob `**a`: `**` must be a whole path component at character 0"},
      {"double star inside a component", "x/a**/y",
       "invalid glob `x/a**/y`: `**` must be a whole path component at character 3"},
      {"unclosed class", "main[", "invalid glob `main[`: `[` has no closing `]` at character 4"},
      {"class with only a closing bracket", "[]",
       "invalid glob `[]`: `[` has no closing `]` at character 0"},
      {"negated class with only a closing bracket", "[!]",
       "invalid glob `[!]`: `[` has no closing `]` at character 0"},
      {"position counts characters, not bytes", "\xC3\xA9[a",
       "invalid glob `\xC3\xA9[a`: `[` has no closing `]` at character 1"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<LabelPattern> pattern = parse_label_pattern(c.pattern);
    // Parsing must fail for each of these, and only then is its error text read.
    ASSERT_FALSE(pattern.ok());
    EXPECT_EQ(pattern.error(), c.error);
  }
}

// The opener's URL scope: globs over whole URL texts, as sent, without normalisation.
TEST(UrlGlob, OpenerScopeEntries) {
  // Each entry is a scheme prefix followed by "*", so a URL matches only when it starts with that
  // exact prefix, letter case included.
  const char* const scope[] = {"mailto:*", "tel:*", "http://*", "https://*"};
  std::vector<Glob> globs;
  for (const char* text : scope) {
    Result<Glob> glob = compile_glob(text);
    ASSERT_TRUE(glob.ok()) << glob.error();
    // Moves the compiled glob out of the Result into the list used by every case below.
    globs.push_back(std::move(glob).value());
  }
  struct UrlCase {
    const char* name;
    const char* url;
    bool allowed;
  };
  const UrlCase cases[] = {
      {"https, any host and path", "https://example.org/a/b?q=1#f", true},
      {"http", "http://example.org/", true},
      {"mailto", "mailto:someone@example.org", true},
      {"tel", "tel:+33123456789", true},
      {"bare https scheme and slashes", "https://", true},
      {"scheme in capitals", "HTTPS://example.org/", false},
      {"mixed-case scheme", "Https://example.org/", false},
      {"leading space", " https://example.org/", false},
      {"https without slashes", "https:example.org", false},
      {"https with one slash", "https:/example.org", false},
      {"file", "file:///etc/passwd", false},
      {"system settings", "x-apple.systempreferences:com.apple.preference.notifications", false},
      {"ftp", "ftp://example.org/", false},
      {"javascript", "javascript:alert(1)", false},
      {"empty text", "", false},
      {"non-ASCII after the scheme", "https://\xC3\xA9xample.org/", true},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool allowed = false;
    // A URL is allowed as soon as one glob matches; the short-circuit "||" skips the remaining
    // globs.
    for (const Glob& glob : globs) allowed = allowed || glob_matches(glob, c.url);
    EXPECT_EQ(allowed, c.allowed) << c.url;
  }
}

}  // namespace
}  // namespace vostrel::web
