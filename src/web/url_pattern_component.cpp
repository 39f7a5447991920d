/*
 * Compiles one URL pattern component and matches text against it. parse_pattern_string tokenises
 * the pattern, and PatternParser turns the tokens into a list of Parts. A Part is either a run of
 * fixed text passed through the encoding callback, or a named or numbered group that is a segment
 * or full wildcard, with an optional prefix, suffix and modifier. compile_component sorts the list
 * into one of four shapes: exact text, anything, anything then fixed text, or general, and only
 * the general shape keeps the parts. component_matches answers the first three shapes directly and
 * hands the general one to Matcher, a backtracking search whose failed (part, position) pairs
 * FailureMemo records so each is worked out once.
 */
#include "web/url_pattern_component.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "web/url_pattern_tokenizer.h"
#include "web/url_pattern_utf8.h"

namespace vostrel::web::url_pattern {
namespace {

// Used both as the regexp text that a "*" stands for and as the text that marks a group as a full
// wildcard.
constexpr std::string_view kFullWildcardRegexp = ".*";

// Builds the segment wildcard's regexp text: one or more characters other than the delimiter,
// matched lazily. For example, delimiter '/' gives "[^\/]+?" and no delimiter gives "[^]+?". The
// text is only compared against, never compiled, to tell the kinds of group apart.
std::string segment_wildcard_regexp(const ComponentOptions& options) {
  std::string result = "[^";
  if (options.delimiter != 0) {
    // Escaped the way the standard escapes a regular-expression string.
    static constexpr std::string_view kSyntax = ".+*?^${}()[]|/\\";
    if (kSyntax.find(options.delimiter) != std::string_view::npos) result += '\\';
    result += options.delimiter;
  }
  result += "]+?";
  return result;
}

// Every message quotes the whole pattern input, not just the token at fault.
Error pattern_error(std::string_view input, std::string_view what) {
  std::string message = "invalid URL pattern `";
  message += input;
  message += "`: ";
  message += what;
  return err(std::move(message));
}

// Reads the token list once, front to back, through index_. Fixed characters gather in pending_
// and become one fixed-text Part when a group or the end token is reached, so neighbouring fixed
// characters merge.
class PatternParser {
 public:
  PatternParser(std::string_view input, std::vector<Token> tokens, const ComponentOptions& options,
                const EncodingCallback& encode)
      : input_(input),
        tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  // Each turn takes one of four things: a group started by an optional char followed by a name or
  // a wildcard, a single fixed char, a '{...}' group, or the end token. Anything else is an error.
  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::kChar);
      const Token* name_token = try_consume(TokenType::kName);
      const Token* wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || wildcard != nullptr) {
        std::string prefix = char_token != nullptr ? char_token->value : std::string();
        // A char before a group becomes the group's prefix only when it is the options' prefix
        // character; otherwise it joins the pending fixed text. With prefix '/', "/:id" gives a
        // group with prefix "/", while "-:id" leaves "-" as fixed text.
        if (!prefix.empty() &&
            (options_.prefix == 0 || prefix != std::string(1, options_.prefix))) {
          pending_ += prefix;
          prefix.clear();
        }
        // Pending text is flushed before the group is added, so the parts keep the pattern's
        // order.
        if (Result<void> r = flush_pending(); !r) return err(r.error());
        const Token* modifier = try_consume_modifier();
        if (Result<void> r = add_part(prefix, name_token, wildcard, "", modifier); !r) {
          return err(r.error());
        }
        continue;
      }
      const Token* fixed = char_token;
      if (fixed == nullptr) fixed = try_consume(TokenType::kEscapedChar);
      if (fixed != nullptr) {
        pending_ += fixed->value;
        continue;
      }
      if (try_consume(TokenType::kOpen) != nullptr) {
        std::string prefix = consume_text();
        const Token* name = try_consume(TokenType::kName);
        const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name);
        std::string suffix = consume_text();
        // A '{' group must be closed before its modifier is read; an unclosed one fails the whole
        // pattern.
        if (try_consume(TokenType::kClose) == nullptr) return pattern_error(input_, "missing `}`");
        const Token* modifier = try_consume_modifier();
        if (Result<void> r = add_part(prefix, name, regexp_or_wildcard, suffix, modifier); !r) {
          return err(r.error());
        }
        continue;
      }
      // Reaching this point means no group or fixed text started, so the token must be the end; a
      // lone modifier or a stray '}' fails here.
      if (Result<void> r = flush_pending(); !r) return err(r.error());
      if (try_consume(TokenType::kEnd) == nullptr) {
        return pattern_error(input_, "unexpected character");
      }
    }
    return std::move(parts_);
  }

 private:
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::kOtherModifier);
    // A '*' right after a group is taken as that group's modifier.
    return token != nullptr ? token : try_consume(TokenType::kAsterisk);
  }
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::kRegexp);
    // A '*' counts as the wildcard only when no name came before it; after a name it is left to be
    // read as the modifier, so ":id*" is a named segment wildcard repeated zero or more times.
    if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::kAsterisk);
    return token;
  }
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::kChar);
      if (token == nullptr) token = try_consume(TokenType::kEscapedChar);
      if (token == nullptr) break;
      result += token->value;
    }
    return result;
  }

  Result<void> flush_pending() {
    if (pending_.empty()) return {};
    Result<std::string> encoded = encode_(pending_);
    if (!encoded) return err(encoded.error());
    pending_.clear();
    Part part;
    part.value = std::move(encoded).value();
    parts_.push_back(std::move(part));
    return {};
  }

  Result<void> add_part(const std::string& prefix, const Token* name_token,
                        const Token* regexp_or_wildcard, const std::string& suffix,
                        const Token* modifier_token) {
    PartModifier modifier = PartModifier::kNone;
    if (modifier_token != nullptr) {
      if (modifier_token->value == "?") modifier = PartModifier::kOptional;
      if (modifier_token->value == "*") modifier = PartModifier::kZeroOrMore;
      if (modifier_token->value == "+") modifier = PartModifier::kOneOrMore;
    }
    // A '{...}' holding only text and no modifier is plain fixed text merged into pending_, so
    // "{abc}" reads the same as "abc".
    if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == PartModifier::kNone) {
      pending_ += prefix;
      return {};
    }
    if (Result<void> r = flush_pending(); !r) return r;
    // Fixed text with a modifier, such as "{abc}?", becomes a Part of its own so the modifier
    // applies to it; an empty one adds nothing.
    if (name_token == nullptr && regexp_or_wildcard == nullptr) {
      if (prefix.empty()) return {};
      Result<std::string> encoded = encode_(prefix);
      if (!encoded) return err(encoded.error());
      Part part;
      part.value = std::move(encoded).value();
      part.modifier = modifier;
      parts_.push_back(std::move(part));
      return {};
    }
    std::string regexp_value;
    // A name with no regexp or wildcard token gets the default segment wildcard.
    if (regexp_or_wildcard == nullptr) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::kAsterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    Part part;
    part.modifier = modifier;
    // A regexp group whose text equals one of the two wildcard regexps is taken as that wildcard;
    // any other text is refused.
    if (regexp_value == segment_wildcard_) {
      part.type = PartType::kSegmentWildcard;
    } else if (regexp_value == kFullWildcardRegexp) {
      part.type = PartType::kFullWildcard;
    } else {
      return pattern_error(input_, "groups with a regular expression are not supported");
    }
    if (name_token != nullptr) {
      part.name = name_token->value;
    } else {
      // Unnamed groups are numbered "0", "1" and so on, in pattern order.
      part.name = std::to_string(next_numeric_name_++);
    }
    // Fixed-text parts carry no name, so only earlier groups are compared.
    for (const Part& existing : parts_) {
      if (existing.type != PartType::kFixedText && existing.name == part.name) {
        return pattern_error(input_, "duplicate group name");
      }
    }
    // The prefix and suffix pass through the same encoder as fixed text, so they compare with
    // canonical text the way fixed parts do.
    Result<std::string> encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return err(encoded_prefix.error());
    Result<std::string> encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return err(encoded_suffix.error());
    part.prefix = std::move(encoded_prefix).value();
    part.suffix = std::move(encoded_suffix).value();
    parts_.push_back(std::move(part));
    return {};
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  ComponentOptions options_;
  // A reference: the callback must outlive the parser, which parse_pattern_string keeps only for
  // one call.
  const EncodingCallback& encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  std::string pending_;
  // The next token to read; try_consume advances it only when the type matches.
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
};

// True for the characters that "." does not match in a regular expression without the
// dot-all flag.
bool is_line_terminator(char32_t c) {
  return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029;
}

// U+2028 and U+2029 take three bytes in UTF-8, starting with 0xE2, so only those lead bytes are
// decoded. Every other byte is passed over one at a time.
bool has_line_terminator(std::string_view text) noexcept {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '\n' || c == '\r') return true;
    if (static_cast<unsigned char>(c) == 0xE2 && is_line_terminator(utf8::decode(text, pos).ch)) {
      return true;
    }
  }
  return false;
}

// The (part, position) pairs from which the rest of a match is known to fail, for the two steps
// of the matcher. Whether the rest matches depends on nothing else, so each pair is worked out
// once: without this, a pattern of many wildcards backtracks exponentially (a 44-byte pattern
// of wildcards before "https" ran for minutes against "ftp"). Small tables stay on the stack.
class FailureMemo {
 public:
  enum Step : std::size_t { kFrom = 0, kRepeat = 1 };

  // Two bit arrays, one per step, each of parts × positions bits, packed 64 to a word; up to 16
  // words fit inline. For example, 4 parts and 101 positions need 2·4·101 = 808 bits, which is 13
  // words, kept on the stack.
  FailureMemo(std::size_t parts, std::size_t positions)
      : parts_(parts), positions_(positions), words_((2 * parts * positions + 63) / 64) {
    if (words_ <= inline_.size()) {
      data_ = inline_.data();
      std::fill_n(data_, words_, std::uint64_t{0});
    } else {
      heap_.assign(words_, 0);
      data_ = heap_.data();
    }
  }
  FailureMemo(const FailureMemo&) = delete;
  FailureMemo& operator=(const FailureMemo&) = delete;

  bool failed(Step step, std::size_t part, std::size_t pos) const noexcept {
    // Positions outside the table are never recorded and always read as not failed.
    if (pos >= positions_) return false;
    const std::size_t bit = index(step, part, pos);
    return (data_[bit / 64] >> (bit % 64) & 1u) != 0;
  }
  void mark_failed(Step step, std::size_t part, std::size_t pos) noexcept {
    if (pos >= positions_) return;
    const std::size_t bit = index(step, part, pos);
    data_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }

 private:
  std::size_t index(Step step, std::size_t part, std::size_t pos) const noexcept {
    // The bits are laid out by step first, then part, then position.
    return (step * parts_ + part) * positions_ + pos;
  }

  std::size_t parts_, positions_, words_;
  std::array<std::uint64_t, 16> inline_;
  std::vector<std::uint64_t> heap_;
  std::uint64_t* data_ = nullptr;
};

// Backtracking matcher over a part list; each wildcard's possible ends are a contiguous run of
// character boundaries, tried from the shortest. A failure from a (part, position) pair is
// remembered, so a match takes at most parts × positions² steps.
class Matcher {
 public:
  // positions is text.size() + 1, so every boundary, the end included, has a bit.
  Matcher(const std::vector<Part>& parts, char delimiter, std::string_view text)
      : parts_(parts), text_(text), delimiter_(delimiter), memo_(parts.size(), text.size() + 1) {}

  // Whether parts i onward match the text from pos exactly to its end. Only failures are recorded,
  // because a success ends the whole search.
  bool from(std::size_t i, std::size_t pos) const noexcept {
    if (i == parts_.size()) return pos == text_.size();
    if (memo_.failed(FailureMemo::kFrom, i, pos)) return false;
    const bool matched = match_from(i, pos);
    if (!matched) memo_.mark_failed(FailureMemo::kFrom, i, pos);
    return matched;
  }

 private:
  // The optional and zero-or-more modifiers first try skipping the part. A bare group runs its
  // wildcard straight into the next part; otherwise prefix, wildcard end and suffix must follow
  // one another.
  bool match_from(std::size_t i, std::size_t pos) const noexcept {
    const Part& part = parts_[i];
    if (part.type == PartType::kFixedText) return fixed(i, part, pos);
    const bool bare = part.prefix.empty() && part.suffix.empty();
    switch (part.modifier) {
      case PartModifier::kNone:
      case PartModifier::kOptional: {
        if (part.modifier == PartModifier::kOptional && from(i + 1, pos)) return true;
        if (bare) return each_end(part, pos, false, [&](std::size_t e) { return from(i + 1, e); });
        if (!starts(pos, part.prefix)) return false;
        return each_end(part, pos + part.prefix.size(), false, [&](std::size_t e) {
          return starts(e, part.suffix) && from(i + 1, e + part.suffix.size());
        });
      }
      case PartModifier::kZeroOrMore:
      case PartModifier::kOneOrMore: {
        if (part.modifier == PartModifier::kZeroOrMore && from(i + 1, pos)) return true;
        // A bare repeated group is matched as one wildcard run, because back-to-back repetitions
        // with nothing between them cover the same text as one longer run.
        if (bare) return each_end(part, pos, true, [&](std::size_t e) { return from(i + 1, e); });
        if (!starts(pos, part.prefix)) return false;
        return repeat(i, part, pos + part.prefix.size());
      }
    }
    return false;
  }

  // Repeated fixed text is tried at each count from the minimum, reading one more copy each turn.
  // Empty text stops after the first try, so the loop cannot spin. With value "ab", "+" and text
  // "abab", counts 1 and 2 are tried.
  bool fixed(std::size_t i, const Part& part, std::size_t pos) const noexcept {
    const std::size_t n = part.value.size();
    switch (part.modifier) {
      case PartModifier::kNone:
        return starts(pos, part.value) && from(i + 1, pos + n);
      case PartModifier::kOptional:
        return (starts(pos, part.value) && from(i + 1, pos + n)) || from(i + 1, pos);
      case PartModifier::kZeroOrMore:
      case PartModifier::kOneOrMore: {
        std::size_t count = 0;
        const std::size_t min = part.modifier == PartModifier::kOneOrMore ? 1 : 0;
        for (std::size_t p = pos;; p += n, ++count) {
          if (count >= min && from(i + 1, p)) return true;
          if (n == 0 || !starts(p, part.value)) return false;
        }
      }
    }
    return false;
  }

  // prefix R (suffix prefix R)* suffix, with the first prefix already read.
  bool repeat(std::size_t i, const Part& part, std::size_t pos) const noexcept {
    if (memo_.failed(FailureMemo::kRepeat, i, pos)) return false;
    const bool matched = match_repeat(i, part, pos);
    if (!matched) memo_.mark_failed(FailureMemo::kRepeat, i, pos);
    return matched;
  }
  // After each wildcard end the suffix must follow; then either the rest of the parts match, or
  // another prefix starts a further repetition.
  bool match_repeat(std::size_t i, const Part& part, std::size_t pos) const noexcept {
    return each_end(part, pos, false, [&](std::size_t e) {
      if (!starts(e, part.suffix)) return false;
      const std::size_t after_suffix = e + part.suffix.size();
      if (from(i + 1, after_suffix)) return true;
      return starts(after_suffix, part.prefix) &&
             repeat(i, part, after_suffix + part.prefix.size());
    });
  }

  // Calls `next` with every end of the wildcard of `part` started at `pos` (of its repetition
  // when `repeated`), until one gives true.
  template <typename Next>
  bool each_end(const Part& part, std::size_t pos, bool repeated, Next&& next) const noexcept {
    const bool full = part.type == PartType::kFullWildcard;
    // A repeated full wildcard is still a full wildcard; a repeated segment wildcard under "*"
    // may be empty.
    const bool may_be_empty = full || (repeated && part.modifier == PartModifier::kZeroOrMore);
    std::size_t p = pos;
    // An empty match is tried first, and only when the wildcard allows it; otherwise the first end
    // is one character in.
    if (may_be_empty && next(p)) return true;
    while (p < text_.size()) {
      const utf8::Decoded d = utf8::decode(text_, p);
      // A segment wildcard cannot cross the delimiter, and a full wildcard cannot cross a line
      // terminator. Decoding whole UTF-8 characters keeps every end on a character boundary.
      if (full ? is_line_terminator(d.ch) : (delimiter_ != 0 && d.ch == char32_t(delimiter_))) {
        return false;
      }
      p += d.length;
      if (next(p)) return true;
    }
    return false;
  }

  bool starts(std::size_t pos, std::string_view value) const noexcept {
    // A pos past the text gives false, where a bare substr would throw.
    return pos <= text_.size() && text_.substr(pos).starts_with(value);
  }

  // A reference: the Matcher must not outlive the part list, which component_matches ensures by
  // building it as a temporary.
  const std::vector<Part>& parts_;
  std::string_view text_;
  char delimiter_;
  // mutable so that the const search can record failures.
  mutable FailureMemo memo_;
};

bool is_bare_full_wildcard(const Part& part) {
  return part.type == PartType::kFullWildcard && part.prefix.empty() && part.suffix.empty();
}

}  // namespace

// Tokenising in strict mode means a malformed pattern fails in the tokeniser before any part is
// built.
Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const ComponentOptions& options,
                                               const EncodingCallback& encode) {
  Result<std::vector<Token>> tokens = tokenize(input, TokenizePolicy::kStrict);
  if (!tokens) return err(tokens.error());
  return PatternParser(input, std::move(tokens).value(), options, encode).run();
}

Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                    const ComponentOptions& options) {
  Component component;
  component.delimiter = options.delimiter;
  if (input == "*") {
    // What the parser makes of a lone "*", without the work: most components of most patterns.
    component.shape = Component::Shape::kAnything;
    return component;
  }
  Result<std::vector<Part>> parsed = parse_pattern_string(input, options, encode);
  if (!parsed) return err(parsed.error());
  const std::vector<Part>& p = parsed.value();
  bool all_fixed = true;
  for (const Part& part : p) {
    all_fixed =
        all_fixed && part.type == PartType::kFixedText && part.modifier == PartModifier::kNone;
  }
  if (all_fixed) {
    // An all-fixed list, even an empty one, becomes one exact string, so an empty pattern matches
    // only empty text.
    component.shape = Component::Shape::kExact;
    for (const Part& part : p) component.fixed += part.value;
  } else if (p.size() == 1 && is_bare_full_wildcard(p[0])) {
    component.shape = Component::Shape::kAnything;
  } else if (p.size() == 2 && is_bare_full_wildcard(p[0]) && p[0].modifier == PartModifier::kNone &&
             p[1].type == PartType::kFixedText && p[1].modifier == PartModifier::kNone) {
    component.shape = Component::Shape::kAnythingThenFixed;
    component.fixed = p[1].value;
  } else {
    // Only the general matcher reads the parts. The common shapes above keep their fixed text
    // alone: the access table holds hundreds of compiled patterns for the whole run.
    component.shape = Component::Shape::kGeneral;
    component.parts = std::move(parsed).value();
  }
  return component;
}

bool component_matches(ComponentView component, std::string_view text) noexcept {
  switch (component.shape) {
    case Component::Shape::kExact:
      return text == component.fixed;
    case Component::Shape::kAnything:
      // What a bare full wildcard rejects is a line terminator, so for kAnything and for the front
      // of kAnythingThenFixed that is the only check needed.
      return !has_line_terminator(text);
    case Component::Shape::kAnythingThenFixed:
      return text.ends_with(component.fixed) &&
             !has_line_terminator(text.substr(0, text.size() - component.fixed.size()));
    case Component::Shape::kGeneral:
      // A fresh Matcher and memo are built for each call, so no failure carries over from one text
      // to the next.
      return Matcher(*component.parts, component.delimiter, text).from(0, 0);
  }
  return false;
}

}  // namespace vostrel::web::url_pattern
