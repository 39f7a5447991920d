// Shell-style glob patterns over whole texts: window and web-view labels, and URL texts of the
// opener's scope. "?" is one character, "*" any run, "**" a recursive run (a whole path
// component), "[...]" / "[!...]" a character class. Matching is case-sensitive, by Unicode
// character, and gives "/" and a leading "." no special meaning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vostrel::web {

// One element of a compiled glob.
struct GlobToken {
  enum class Kind : std::uint8_t {
    kLiteral,    // `ch` itself
    kAnyChar,    // "?"
    kAnyRun,     // "*", or a trailing "**"
    kRecursive,  // "**/": nothing, or any run that ends in "/"
    kClass,      // one character inside `items` (or outside, when `negated`)
  };
  Kind kind = Kind::kLiteral;
  bool negated = false;
  char32_t ch = 0;
  // Range of `Glob::class_items` that belongs to this class.
  std::uint32_t items_begin = 0, items_end = 0;
};

// A closed range of characters inside a character class; a single character has first == last.
struct GlobClassItem {
  char32_t first = 0, last = 0;
};

// A compiled glob; made once, then matched any number of times without allocating.
struct Glob {
  // Empty for a literal glob, whose text stands for its run of literal tokens.
  std::vector<GlobToken> tokens;
  std::vector<GlobClassItem> class_items;
  // Set when every token would be a literal (no "?", "*" or class): the glob then matches its
  // text alone, byte for byte, and `literal` holds that text. Such a glob (every label pattern of
  // the access table) is compiled without decoding its text and keeps no tokens.
  bool is_literal = false;
  std::string literal;
};

// Compiles a glob text. Errors:
//   "invalid glob `T`: three or more `*` in a row at character N"
//   "invalid glob `T`: `**` must be a whole path component at character N"
//   "invalid glob `T`: `[` at character N has no closing `]`"
// where T is the glob text and N the 0-based index of the offending character.
Result<Glob> compile_glob(std::string_view text);

// True when the whole `text` matches the whole glob. Never allocates.
bool glob_matches(const Glob& glob, std::string_view text) noexcept;

// A window-label (or web-view-label) pattern of a command grant.
struct LabelPattern {
  std::string pattern_text;
  Glob glob;
};

// Compiles a label glob; same errors as compile_glob.
Result<LabelPattern> parse_label_pattern(std::string_view text);

// True when the whole label matches the pattern.
bool label_pattern_matches(const LabelPattern& pattern, std::string_view label) noexcept;

}  // namespace vostrel::web
