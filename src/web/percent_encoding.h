// Percent-encoding over an encode set, and percent-decoding. Header-only: the URL parser encodes
// every component through it and must not pay a call per run of bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vostrel::web {

// Each set names the bytes that are written as %XX. Bytes of 0x80 and above belong to every
// set, so encoding UTF-8 text byte by byte equals encoding it code point by code point. The
// first six are the URL parser's; kVersion is the C0 control set and '+', for a version text in
// an update URL, where '+' would otherwise read as a space.
enum class EncodeSet : std::uint8_t {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kVersion,
};

namespace percent_detail {

constexpr bool in_set_slow(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;  // the C0 control set, part of every set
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
    case EncodeSet::kVersion:
      return c == '+';
  }
  return true;
}

// One bit per set for each byte value.
struct EncodeTable {
  std::uint8_t bits[256] = {};
  constexpr EncodeTable() {
    for (int c = 0; c < 256; ++c) {
      for (int set = 0; set <= static_cast<int>(EncodeSet::kVersion); ++set) {
        if (in_set_slow(static_cast<unsigned char>(c), static_cast<EncodeSet>(set))) {
          bits[c] = static_cast<std::uint8_t>(bits[c] | (1u << set));
        }
      }
    }
  }
};
inline constexpr EncodeTable kEncodeTable{};

inline void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
  out.append(escaped, 3);
}

}  // namespace percent_detail

constexpr bool in_encode_set(unsigned char c, EncodeSet set) {
  return (percent_detail::kEncodeTable.bits[c] >> static_cast<int>(set)) & 1u;
}

// Appends `c`, as "%" and two upper-case hex digits when it is in `set`.
inline void append_percent_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (in_encode_set(c, set)) {
    percent_detail::append_escape(out, c);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

// Appends `text` with the bytes of `set` escaped; runs that need no escape go in one piece.
inline void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!in_encode_set(c, set)) continue;
    out.append(text.data() + run, i - run);
    percent_detail::append_escape(out, c);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

inline std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  append_percent_encoded(out, text, set);
  return out;
}

constexpr bool is_hex_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a hex digit (either case); `c` must be one.
constexpr int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Replaces every "%" followed by two hexadecimal digits (either case) with the byte they name;
// a "%" not followed by two hex digits stays as it is, and "+" stays "+".
inline std::string percent_decode_bytes(std::string_view text) {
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

}  // namespace vostrel::web
