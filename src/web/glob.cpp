#include "web/glob.h"

#include <utility>

#include "web/url_pattern_utf8.h"

namespace vostrel::web {
namespace {

std::string glob_error(std::string_view text, std::string_view what, std::size_t at) {
  std::string message = "invalid glob `";
  message += text;
  message += "`: ";
  message += what;
  message += " at character ";
  message += std::to_string(at);
  return message;
}

bool token_accepts(const Glob& glob, const GlobToken& token, char32_t ch) noexcept {
  switch (token.kind) {
    case GlobToken::Kind::kLiteral:
      return token.ch == ch;
    case GlobToken::Kind::kAnyChar:
      return true;
    case GlobToken::Kind::kClass: {
      bool inside = false;
      for (std::uint32_t i = token.items_begin; i < token.items_end && !inside; ++i) {
        const GlobClassItem& item = glob.class_items[i];
        inside = item.first <= ch && ch <= item.last;
      }
      return inside != token.negated;
    }
    case GlobToken::Kind::kAnyRun:
    case GlobToken::Kind::kRecursive:
      break;
  }
  return false;
}

}  // namespace

Result<Glob> compile_glob(std::string_view text) {
  // Only "?", "*" and "[" start anything but a literal token, and as ASCII bytes they never
  // appear inside the encoding of another character: without them, every token is a literal.
  if (text.find_first_of("?*[") == std::string_view::npos) {
    Glob glob;
    glob.is_literal = true;
    glob.literal = std::string(text);
    return glob;
  }
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    chars.push_back(d.ch);
    pos += d.length;
  }
  const std::size_t n = chars.size();
  Glob glob;
  for (std::size_t i = 0; i < n;) {
    const char32_t c = chars[i];
    GlobToken token;
    if (c == U'?') {
      token.kind = GlobToken::Kind::kAnyChar;
      ++i;
    } else if (c == U'*') {
      std::size_t run = 0;
      while (i + run < n && chars[i + run] == U'*') ++run;
      if (run >= 3) return err(glob_error(text, "three or more `*` in a row", i));
      if (run == 1) {
        token.kind = GlobToken::Kind::kAnyRun;
        ++i;
      } else {
        const bool starts_component = i == 0 || chars[i - 1] == U'/';
        const bool at_end = i + 2 == n;
        if (!starts_component || (!at_end && chars[i + 2] != U'/')) {
          return err(glob_error(text, "`**` must be a whole path component", i));
        }
        // "**" before "/" takes that "/" with it, so "a/**/b" also matches "a/b".
        token.kind = at_end ? GlobToken::Kind::kAnyRun : GlobToken::Kind::kRecursive;
        i += at_end ? 2 : 3;
      }
    } else if (c == U'[') {
      std::size_t j = i + 1;
      if (j < n && chars[j] == U'!') {
        token.negated = true;
        ++j;
      }
      const std::size_t first = j;
      if (j < n && chars[j] == U']') ++j;  // a leading "]" is a member
      while (j < n && chars[j] != U']') ++j;
      if (j >= n) return err(glob_error(text, "`[` has no closing `]`", i));
      token.kind = GlobToken::Kind::kClass;
      token.items_begin = static_cast<std::uint32_t>(glob.class_items.size());
      for (std::size_t k = first; k < j;) {
        if (k + 2 < j && chars[k + 1] == U'-') {
          glob.class_items.push_back({chars[k], chars[k + 2]});
          k += 3;
        } else {
          glob.class_items.push_back({chars[k], chars[k]});
          ++k;
        }
      }
      token.items_end = static_cast<std::uint32_t>(glob.class_items.size());
      i = j + 1;
    } else {
      token.ch = c;
      ++i;
    }
    glob.tokens.push_back(token);
  }
  // Every text that starts a wildcard or a class made one above or failed.
  return glob;
}

// Two-pointer matching with one backtracking point, the last run seen. A recursive run only
// grows to just after the next "/", so what it takes is always empty or ends in "/". Keeping
// only the last run is enough: text between two runs that ends in "/" lets a later recursive
// run take whatever an earlier run would have taken instead.
bool glob_matches(const Glob& glob, std::string_view text) noexcept {
  // Decoding tells every valid sequence and every stray byte apart (a stray byte decodes past
  // U+10FFFF, to a value of its own), so literal tokens match exactly the bytes they came from.
  if (glob.is_literal) return text == glob.literal;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::size_t count = glob.tokens.size();
  std::size_t t = 0, p = 0;
  std::size_t run_token = kNone, run_end = 0;
  while (true) {
    if (t < count) {
      const GlobToken& token = glob.tokens[t];
      if (token.kind == GlobToken::Kind::kAnyRun || token.kind == GlobToken::Kind::kRecursive) {
        run_token = t;
        run_end = p;
        ++t;
        continue;
      }
      if (p < text.size()) {
        const utf8::Decoded d = utf8::decode(text, p);
        if (token_accepts(glob, token, d.ch)) {
          ++t;
          p += d.length;
          continue;
        }
      }
    } else if (p == text.size()) {
      return true;
    }
    if (run_token == kNone || run_end >= text.size()) return false;
    if (glob.tokens[run_token].kind == GlobToken::Kind::kAnyRun) {
      run_end += utf8::decode(text, run_end).length;
    } else {
      const std::size_t slash = text.find('/', run_end);
      if (slash == std::string_view::npos) return false;
      run_end = slash + 1;
    }
    t = run_token + 1;
    p = run_end;
  }
}

Result<LabelPattern> parse_label_pattern(std::string_view text) {
  Result<Glob> glob = compile_glob(text);
  if (!glob) return err(glob.error());
  return LabelPattern{std::string(text), std::move(glob).value()};
}

bool label_pattern_matches(const LabelPattern& pattern, std::string_view label) noexcept {
  return glob_matches(pattern.glob, label);
}

}  // namespace vostrel::web
