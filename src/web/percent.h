// Percent escapes: lossy decoding of escaped paths and the escaping of version texts. The
// encoding and byte decoding themselves are in web/percent_encoding.h.
#pragma once

#include <string>
#include <string_view>

#include "web/percent_encoding.h"

namespace vostrel::web {

// percent_decode_bytes, then the resulting bytes read as UTF-8, each maximal ill-formed
// subsequence becoming U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Escapes a version text for an update URL: the bytes 0x00-0x1F, 0x7F, '+' and 0x80-0xFF
// become "%" and two upper-case hex digits; every other byte stays.
std::string percent_encode_version(std::string_view text);

}  // namespace vostrel::web
