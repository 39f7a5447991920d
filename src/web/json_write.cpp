/*
 * Writes JSON text by hand: append_json_quoted escapes byte by byte, json_quote gives the same in
 * a fresh string, and json_number prints a double in plain notation.
 */
#include "web/json_write.h"

#include <charconv>
#include <cmath>

namespace vostrel::web {

void append_json_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Covers the two quotes and one byte per input byte; escapes may still grow the string.
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string json_quote(std::string_view text) {
  std::string out;
  append_json_quoted(out, text);
  return out;
}

std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  // Plain notation of the largest double has 309 digits; the smallest subnormal needs 327.
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // Fixed format without a precision gives the shortest digits that read back exactly, e.g. 0.1
  // gives "0.1" and 1e21 gives "1000000000000000000000".
  std::string out(buffer, ec == std::errc() ? end : buffer);
  // A whole value has no point, so ".0" is added: 100 gives "100.0".
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace vostrel::web
