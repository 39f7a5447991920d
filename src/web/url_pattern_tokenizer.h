// URL Pattern tokenizer: splits a pattern text into the tokens that both the constructor-string
// parser and the component pattern parser read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vostrel::web::url_pattern {

enum class TokenType {
  kInvalidChar,
  kOpen,    // "{"
  kClose,   // "}"
  kRegexp,  // "(...)"
  kName,    // ":name"
  kChar,
  kEscapedChar,    // "\x"
  kOtherModifier,  // "?" or "+"
  kAsterisk,       // "*"
  kEnd,
};

struct Token {
  TokenType type = TokenType::kEnd;
  std::size_t index = 0;  // character index in the input where the token starts
  std::string value;      // UTF-8 text of the token's value
};

// kStrict fails on the first malformed token; kLenient turns it into an kInvalidChar token.
enum class TokenizePolicy { kStrict, kLenient };

// The input as Unicode characters with the byte offset of each (plus one past the end), so that
// character indices of tokens map back to substrings of the original UTF-8 text.
struct CodePoints {
  std::vector<char32_t> chars;
  std::vector<std::size_t> offsets;  // chars.size() + 1 entries
};

CodePoints to_code_points(std::string_view input);

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

}  // namespace vostrel::web::url_pattern
