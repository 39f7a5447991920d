#include "web/whitespace.h"

#include "web/utf8.h"

namespace vostrel::web {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto cp = decode_utf8(text);
    if (!cp || !is_white_space(cp->value)) break;
    text.remove_prefix(cp->length);
  }
  while (!text.empty()) {
    // The last code point starts at the last byte that is not a continuation byte (at most
    // three bytes back); it counts only when it decodes to exactly the end of the text.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const auto cp = decode_utf8(text.substr(start));
    if (!cp || start + cp->length != text.size() || !is_white_space(cp->value)) break;
    text.remove_suffix(cp->length);
  }
  return text;
}

}  // namespace vostrel::web
