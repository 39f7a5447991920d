// Base64 of RFC 4648, standard alphabet with "=" padding: encoding and strict decoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vostrel::web {

// The standard alphabet, padded to a multiple of four characters, no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// Strict decoding: only the standard alphabet, canonical "=" padding, no whitespace, no stray
// bits in the last symbol. Checks and their texts, in this order:
//   the first of: a byte outside the alphabet, or a symbol after "=" (reported at the "="):
//       "Invalid symbol {byte value in decimal}, offset {its offset}."
//   a number of symbols before the padding that leaves one symbol over (4n + 1):
//       "Invalid input length: {that number}"
//   padding missing, short or too long: "Invalid padding"
//   non-zero bits that the last symbol carries beyond the last byte:
//       "Invalid last symbol {byte value in decimal}, offset {its offset}."
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace vostrel::web
