// Percent escapes: lossy decoding of escaped paths and the escaping of version texts.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::web {

// Replaces every "%" followed by two hexadecimal digits (either case) with the byte they name;
// a "%" not followed by two hex digits stays as it is, and "+" stays "+". The resulting bytes
// are then read as UTF-8, each maximal ill-formed subsequence becoming U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// The same without the UTF-8 step: the raw decoded bytes.
std::string percent_decode_bytes(std::string_view text);

// Escapes a version text for an update URL: the bytes 0x00-0x1F, 0x7F, '+' and 0x80-0xFF
// become "%" and two upper-case hex digits; every other byte stays.
std::string percent_encode_version(std::string_view text);

}  // namespace vostrel::web
