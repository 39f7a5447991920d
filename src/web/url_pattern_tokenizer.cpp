/*
 * Turns a pattern string into tokens over its code points. to_code_points decodes the UTF-8 once
 * and keeps each code point's byte offset, so a token's index counts code points while its value
 * is a byte slice of the input. Tokenizer::run reads the code point at index_ and emits one token
 * for it, for a ":name", or for a "(...)" group. Malformed input fails under the strict policy and
 * becomes a kInvalidChar token under the lenient one. A successful run ends with a kEnd token.
 */
#include "web/url_pattern_tokenizer.h"

#include <unicode/uchar.h>

#include <optional>

#include "web/url_pattern_utf8.h"

namespace vostrel::web::url_pattern {
namespace {

// ASCII names start with a letter, "$" or "_" and may continue with digits. Other code points
// follow the Unicode ID_Start and ID_Continue properties, with ZWNJ and ZWJ also allowed after the
// first. Values above 0x10FFFF are refused before the cast to UChar32.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == U'$' || c == U'_') return true;
  if (c < 0x80) {
    const bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return first ? letter : letter || (c >= U'0' && c <= U'9');
  }
  if (c > 0x10FFFF) return false;
  const auto u = static_cast<UChar32>(c);
  if (first) return u_hasBinaryProperty(u, UCHAR_ID_START) != 0;
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(u, UCHAR_ID_CONTINUE) != 0;
}

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy)
      : input_(input), cps_(to_code_points(input)), policy_(policy) {}

  Result<std::vector<Token>> run() {
    const std::size_t length = cps_.chars.size();
    while (index_ < length) {
      seek_and_get(index_);
      if (cp_ == U'*') {
        add_default(TokenType::kAsterisk);
        continue;
      }
      if (cp_ == U'+' || cp_ == U'?') {
        add_default(TokenType::kOtherModifier);
        continue;
      }
      // The escaped token's value is the one code point after the backslash, and its index is the
      // backslash. A trailing backslash has nothing to escape.
      if (cp_ == U'\\') {
        if (index_ == length - 1) {
          if (!error(next_, index_)) return failure();
          continue;
        }
        const std::size_t escaped_index = next_;
        get_next();
        add_default_length(TokenType::kEscapedChar, next_, escaped_index);
        continue;
      }
      if (cp_ == U'{') {
        add_default(TokenType::kOpen);
        continue;
      }
      if (cp_ == U'}') {
        add_default(TokenType::kClose);
        continue;
      }
      if (cp_ == U':') {
        std::size_t name_position = next_;
        const std::size_t name_start = name_position;
        while (name_position < length) {
          seek_and_get(name_position);
          if (!is_valid_name_code_point(cp_, name_position == name_start)) break;
          name_position = next_;
        }
        if (name_position <= name_start) {
          if (!error(name_start, index_)) return failure();
          continue;
        }
        add_default_length(TokenType::kName, name_position, name_start);
        continue;
      }
      if (cp_ == U'(') {
        const std::optional<bool> ok = regexp(length);
        if (!ok) return failure();
        continue;
      }
      add_default(TokenType::kChar);
    }
    add_default_length(TokenType::kEnd, index_, index_);
    return std::move(tokens_);
  }

 private:
  // Reads a "(...)" group starting at index_. Gives nothing on a strict failure.
  std::optional<bool> regexp(std::size_t length) {
    // The group ends at the ")" that brings depth to 0. Errors are: non-ASCII code points, a
    // leading "?", a nested "(" not followed by "?", a trailing backslash, unbalanced parentheses,
    // or an empty group. In lenient mode, error(start, index_) emits just "(" as invalid and
    // resumes after it.
    std::size_t depth = 1;
    std::size_t position = next_;
    const std::size_t start = position;
    while (position < length) {
      seek_and_get(position);
      if (cp_ >= 0x80 || (position == start && cp_ == U'?')) {
        if (!error(start, index_)) return std::nullopt;
        return false;
      }
      if (cp_ == U'\\') {
        if (position == length - 1) {
          if (!error(start, index_)) return std::nullopt;
          return false;
        }
        get_next();
        if (cp_ >= 0x80) {
          if (!error(start, index_)) return std::nullopt;
          return false;
        }
        position = next_;
        continue;
      }
      if (cp_ == U')') {
        --depth;
        if (depth == 0) {
          position = next_;
          break;
        }
      } else if (cp_ == U'(') {
        ++depth;
        if (position == length - 1) {
          if (!error(start, index_)) return std::nullopt;
          return false;
        }
        // Peek past the nested "(" and then restore next_, so the "?" is read again as an ordinary
        // code point.
        const std::size_t temporary = next_;
        get_next();
        if (cp_ != U'?') {
          if (!error(start, index_)) return std::nullopt;
          return false;
        }
        next_ = temporary;
      }
      position = next_;
    }
    if (depth != 0) {
      if (!error(start, index_)) return std::nullopt;
      return false;
    }
    // Both parentheses are left out of the value. For "(ab)" at index 0, start is 1 and position
    // ends at 4, so the length is 2 and the value is "ab".
    const std::size_t regexp_length = position - start - 1;
    if (regexp_length == 0) {
      if (!error(start, index_)) return std::nullopt;
      return false;
    }
    add(TokenType::kRegexp, position, start, regexp_length);
    return true;
  }

  void get_next() {
    cp_ = cps_.chars[next_];
    ++next_;
  }
  void seek_and_get(std::size_t position) {
    next_ = position;
    get_next();
  }
  // The token's index is index_, its start. index_ then moves to next_position, where the next
  // token begins.
  void add(TokenType type, std::size_t next_position, std::size_t value_position,
           std::size_t value_length) {
    Token token;
    token.type = type;
    token.index = index_;
    const std::size_t begin = cps_.offsets[value_position];
    const std::size_t end = cps_.offsets[value_position + value_length];
    token.value = std::string(input_.substr(begin, end - begin));
    tokens_.push_back(std::move(token));
    index_ = next_position;
  }
  void add_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add(type, next_position, value_position, next_position - value_position);
  }
  void add_default(TokenType type) { add_default_length(type, next_, index_); }

  // False when the policy is strict (the caller then fails); otherwise records an invalid char.
  bool error(std::size_t next_position, std::size_t value_position) {
    // Strict mode keeps the token start for failure() and stops. Lenient mode records the slice
    // from value_position to next_position as kInvalidChar and resumes at next_position.
    if (policy_ == TokenizePolicy::kStrict) {
      failed_at_ = index_;
      return false;
    }
    add_default_length(TokenType::kInvalidChar, next_position, value_position);
    return true;
  }
  Error failure() const {
    std::string message = "invalid URL pattern `";
    message += input_;
    message += "`: malformed token at character ";
    message += std::to_string(failed_at_);
    return err(std::move(message));
  }

  std::string_view input_;
  CodePoints cps_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0, next_ = 0, failed_at_ = 0;
  char32_t cp_ = 0;
};

}  // namespace

// offsets holds one more entry than chars, the input size. This lets offsets[i + n] end a slice
// that reaches the last code point.
CodePoints to_code_points(std::string_view input) {
  CodePoints cps;
  for (std::size_t pos = 0; pos < input.size();) {
    const utf8::Decoded d = utf8::decode(input, pos);
    cps.chars.push_back(d.ch);
    cps.offsets.push_back(pos);
    pos += d.length;
  }
  cps.offsets.push_back(input.size());
  return cps;
}

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace vostrel::web::url_pattern
