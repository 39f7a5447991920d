/*
 * Decodes percent escapes into UTF-8 text, and escapes version texts with the kVersion set.
 */
#include "web/percent.h"

#include "web/utf8.h"

namespace vostrel::web {

std::string percent_decode_lossy(std::string_view text) {
  return utf8_lossy(percent_decode_bytes(text));
}

std::string percent_encode_version(std::string_view text) {
  return percent_encode(text, EncodeSet::kVersion);
}

}  // namespace vostrel::web
