// UTF-8 checks and lossy conversion of bytes to UTF-8 text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vostrel::web {

// True when `bytes` are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 text: every maximal ill-formed subsequence becomes one U+FFFD, the way
// decoders of the Unicode standard's recommended practice do it.
std::string utf8_lossy(std::string_view bytes);

// One decoded code point and the number of bytes it took.
struct CodePoint {
  char32_t value;
  std::size_t length;
};

// Decodes the well-formed code point at the start of `bytes`, if there is one.
std::optional<CodePoint> decode_utf8(std::string_view bytes);

// Length of the maximal ill-formed prefix of `bytes` (at least 1); call only where
// decode_utf8() found nothing and `bytes` is not empty.
std::size_t ill_formed_length(std::string_view bytes);

}  // namespace vostrel::web
