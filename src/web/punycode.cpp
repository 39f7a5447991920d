/*
 * Punycode's bootstring algorithm in both directions, sharing adapt and threshold. Decoding copies
 * the basic code points, then reads variable-length integers, each giving the next code point and
 * where to insert it. Encoding writes the basic code points, then visits the larger ones in
 * ascending order and writes each one's delta. The bias is recomputed after every code point, and
 * each 32-bit addition or multiplication is checked before it happens.
 */
#include "web/punycode.h"

#include <cstdint>
#include <limits>

namespace vostrel::web::url_detail {
namespace {

// The parameters for IDNA.
constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700,
                        kInitialBias = 72, kInitialN = 0x80;
constexpr std::uint32_t kMaxInt = std::numeric_limits<std::uint32_t>::max();

// Shrinks the delta, by kDamp after the first code point and by half otherwise, and adds its share
// per point. It then divides by 35 until the delta is at most 455, adding 36 to k each time; the
// result is the new bias.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Clamps k - bias to [1, 26]: with bias 72, k = 36 gives 1 and k = 108 gives 26.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

// 0-25 become 'a'-'z' and 26-35 become '0'-'9', so 27 becomes '1'.
char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); }

// Letters of either case are read as the same digit; -1 marks a byte that is no digit.
int decode_digit(char32_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0' + 26);
  return -1;
}

}  // namespace

bool punycode_decode(std::u32string_view in, std::u32string& out) {
  out.clear();
  const std::size_t delimiter = in.rfind(U'-');
  std::size_t pos = 0;
  if (delimiter != std::u32string_view::npos && delimiter > 0) {
    // Copied one by one: GCC 12 at -O2 misreads a bulk copy here as overlapping (-Wrestrict).
    for (std::size_t k = 0; k < delimiter; ++k) out.push_back(in[k]);
    pos = delimiter + 1;
  }
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (pos < in.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (pos >= in.size()) return false;
      const int digit = decode_digit(in[pos++]);
      if (digit < 0) return false;
      const auto d = static_cast<std::uint32_t>(digit);
      // Tests that i + d * w stays within 32 bits before adding.
      if (d > (kMaxInt - i) / w) return false;
      i += d * w;
      const std::uint32_t t = threshold(k, bias);
      if (d < t) break;
      if (w > kMaxInt / (kBase - t)) return false;
      w *= kBase - t;
    }
    // The new code point can go into any of out.size() + 1 places. The quotient advances n and the
    // remainder is the place: with out "ab" (length 3) and i = 7, n grows by 2 and the insertion
    // is at 1.
    const auto length = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > kMaxInt - n) return false;
    n += i / length;
    i %= length;
    // Rejects values that are not Unicode scalar values.
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    // The next delta counts from just after the inserted code point.
    ++i;
  }
  return true;
}

bool punycode_encode(std::u32string_view label, std::string& out) {
  std::uint32_t basic = 0;
  for (char32_t c : label) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++basic;
    }
  }
  if (basic > 0) out.push_back('-');
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias, handled = basic;
  const auto total = static_cast<std::uint32_t>(label.size());
  while (handled < total) {
    // m is the smallest code point not below n that remains to be handled.
    char32_t m = 0x10FFFF;
    for (char32_t c : label) {
      if (c >= n && c < m) m = c;
    }
    if (m - n > (kMaxInt - delta) / (handled + 1)) return false;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : label) {
      // Each code point below n adds one step; a wrap to zero means overflow.
      if (c < n && ++delta == 0) return false;
      if (c != n) continue;
      std::uint32_t q = delta;
      // Writes q as a variable-length integer, least significant digit first.
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        out.push_back(encode_digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(encode_digit(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return true;
}

}  // namespace vostrel::web::url_detail
