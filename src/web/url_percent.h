// Percent-encode sets of the URL parser and the percent-decoding of host text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vostrel::web::url_detail {

// Each set names the bytes that are written as %XX. Bytes of 0x80 and above belong to every
// set, so encoding UTF-8 text byte by byte equals encoding it code point by code point.
enum class EncodeSet : std::uint8_t {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo
};

constexpr bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }

constexpr bool in_set_slow(unsigned char c, EncodeSet set) {
  if (in_c0_control_set(c)) return true;
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::kSpecialQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::kPath:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '^' ||
             c == '`' || c == '{' || c == '}';
    case EncodeSet::kUserinfo:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '^' ||
             c == '`' || c == '{' || c == '}' || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || c == '[' || c == '\\' || c == ']' || c == '|';
  }
  return true;
}

// One bit per set for each byte value.
struct EncodeTable {
  std::uint8_t bits[256] = {};
  constexpr EncodeTable() {
    for (int c = 0; c < 256; ++c) {
      for (int set = 0; set <= static_cast<int>(EncodeSet::kUserinfo); ++set) {
        if (in_set_slow(static_cast<unsigned char>(c), static_cast<EncodeSet>(set))) {
          bits[c] = static_cast<std::uint8_t>(bits[c] | (1u << set));
        }
      }
    }
  }
};
inline constexpr EncodeTable kEncodeTable{};

constexpr bool in_set(unsigned char c, EncodeSet set) {
  return (kEncodeTable.bits[c] >> static_cast<int>(set)) & 1u;
}

inline void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
  out.append(escaped, 3);
}

inline void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (in_set(c, set)) {
    append_escape(out, c);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

// Appends `text` with the bytes of `set` escaped; runs that need no escape go in one piece.
inline void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!in_set(c, set)) continue;
    out.append(text.data() + run, i - run);
    append_escape(out, c);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

constexpr bool is_hex_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Replaces each "%XX" with the byte XX; a '%' not followed by two hex digits stays as it is.
inline std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < text.size() && is_hex_digit(static_cast<unsigned char>(text[i + 1])) &&
        is_hex_digit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(text[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(text[i + 2]))));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace vostrel::web::url_detail
