/*
 * Parses the host part of a URL and appends its serialised form to the caller's string, reporting
 * failure by returning a static error text. parse_host_into picks the path: bracketed text goes to
 * the IPv6 parser, and opaque hosts are only screened and percent-encoded. Plain ASCII is
 * lower-cased in place, and anything else is percent-decoded and converted by domain_to_ascii.
 * Both domain paths end with the same test: when the last label ends in a number, the host is
 * reparsed as IPv4 and written in dotted decimal.
 */
#include "web/host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "web/idna.h"
#include "web/percent_encoding.h"
#include "web/url_errors.h"

namespace vostrel::web::url_detail {
namespace {

constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Domains forbid, beyond the host set, every C0 control, "%" and DEL; opaque hosts are screened
// with the narrower host set only.
constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Collects the digits in reverse in a buffer sized for the largest 32-bit value, then copies them
// out in order; the do loop writes "0" for zero.
void append_number(std::string& out, std::uint32_t n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) out.push_back(digits[--count]);
}

// One part of an IPv4 address: decimal, octal with a leading 0, or hex with 0x. Values beyond
// 2^32 are clamped there, which every caller rejects as too large.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  // Only a prefix followed by more text changes the radix: "0" alone is decimal zero, and "0x"
  // alone leaves an empty part that reads as zero.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit = 0;
    if (radix == 16 && is_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (radix == 10 && is_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    if (value > (std::uint64_t{1} << 32)) value = std::uint64_t{1} << 32;
  }
  return value;
}

// Whether the last label (ignoring one trailing dot) makes the host an IPv4 address.
bool ends_in_a_number(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  // A last label of decimal digits counts even when too large; "0x1f" counts because it parses as
  // a number, so "foo.0x1f" goes to the IPv4 parser and "foo.bar" does not.
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(static_cast<unsigned char>(c));
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

const char* parse_ipv4(std::string_view host, std::string& out) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  while (true) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    // The count test runs before each part is read, so a fifth part fails; an empty part, as in
    // "1..2", fails in parse_ipv4_number.
    if (count == 4) return kInvalidIpv4;
    const auto number = parse_ipv4_number(part);
    if (!number) return kInvalidIpv4;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return kInvalidIpv4;
  }
  // The last part fills every byte the earlier parts leave: "0x7f.1" gives 127 and 1, the 1 must
  // be below 2^24, and the address becomes 127.0.0.1.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return kInvalidIpv4;
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  const auto value = static_cast<std::uint32_t>(address);
  for (int shift = 24; shift >= 0; shift -= 8) {
    append_number(out, (value >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return nullptr;
}

const char* parse_ipv6(std::string_view input, std::string& out) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  // A leading colon must start "::"; `compress` records the piece index where the zero run goes.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return kInvalidIpv6;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return kInvalidIpv6;
    // Single colons after a piece are consumed below, so a colon seen here is the second of "::",
    // and a second "::" fails.
    if (at(p) == ':') {
      if (compress != -1) return kInvalidIpv6;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && is_hex_digit(static_cast<unsigned char>(at(p)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
      ++p;
      ++length;
    }
    // An embedded IPv4 tail: step back over the digits just read, then require room for two pieces
    // and exactly four decimal numbers from 0 to 255 without leading zeros, each pair filling one
    // piece.
    if (at(p) == '.') {
      if (length == 0) return kInvalidIpv6;
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return kInvalidIpv6;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return kInvalidIpv6;
          }
        }
        if (at(p) == -1 || !is_digit(static_cast<unsigned char>(at(p)))) return kInvalidIpv6;
        while (at(p) != -1 && is_digit(static_cast<unsigned char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return kInvalidIpv6;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return kInvalidIpv6;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return kInvalidIpv6;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A trailing single colon fails.
      if (at(p) == -1) return kInvalidIpv6;
    } else if (at(p) != -1) {
      return kInvalidIpv6;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // Moves the pieces read after "::" to the end, leaving zeros between: "1::2" reads as pieces 1
  // and 2 with compress 1, and the swap gives 1, 0, 0, 0, 0, 0, 0, 2.
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return kInvalidIpv6;
  }

  // Serialisation: the first longest run of two or more zero pieces becomes "::".
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('[');
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    // The previous piece already wrote its ":", so one more is enough except at index 0; ignore0
    // then skips the rest of the run, giving "[1::2]" above and "[1::]" for 1 followed by zeros.
    if (i == best_start) {
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (v >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return nullptr;
}

const char* parse_opaque_host(std::string_view input, std::string& out) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return kInvalidDomainCharacter;
  }
  append_percent_encoded(out, input, EncodeSet::kC0Control);
  return nullptr;
}

}  // namespace

const char* parse_host_into(std::string_view input, bool opaque, std::string& out) {
  // The bracket test comes before the opaque test, so both kinds of URL parse "[...]" as IPv6; "["
  // alone and "[]" fail.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return kInvalidIpv6;
    return parse_ipv6(input.substr(1, input.size() - 2), out);
  }
  if (opaque) return parse_opaque_host(input, out);
  if (input.empty()) return kEmptyHost;

  // Plain ASCII without escapes, the common case: lower-cased in place in `out`.
  bool plain = true;
  // Without bytes at or above 0x80 and without "%", neither decoding nor domain_to_ascii would
  // change the text beyond lower-casing.
  for (char c : input) plain = plain && static_cast<unsigned char>(c) < 0x80 && c != '%';
  if (plain) {
    const std::size_t start = out.size();
    out.resize(start + input.size());
    char* to = out.data() + start;
    for (char c : input) {
      if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
        return kInvalidDomainCharacter;
      }
      *to++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (!ends_in_a_number(std::string_view(out).substr(start))) return nullptr;
    // The candidate is copied before `out` is cut back to `start`, because parse_ipv4 appends to
    // `out` and a view into it would no longer hold.
    const std::string number = out.substr(start);
    out.resize(start);
    return parse_ipv4(number, out);
  }

  const std::string domain = percent_decode_bytes(input);
  std::string ascii;
  if (!domain_to_ascii(domain, ascii)) return kInvalidDomainName;
  if (ascii.empty()) return kEmptyHost;
  for (char c : ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return kInvalidDomainCharacter;
    }
  }
  if (ends_in_a_number(ascii)) return parse_ipv4(ascii, out);
  out.append(ascii);
  return nullptr;
}

}  // namespace vostrel::web::url_detail
