#include "web/utf8.h"

namespace vostrel::web {
namespace {

// Range of the second byte allowed after a given lead byte; the rest are 0x80..0xBF.
struct LeadInfo {
  std::size_t length;  // 0 when the byte cannot start a sequence
  unsigned char second_low;
  unsigned char second_high;
};

LeadInfo lead_info(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  return {0, 0, 0};
}

// Number of leading bytes of `bytes` that fit a well-formed sequence (the whole sequence when
// it is complete).
std::size_t fitting_prefix(std::string_view bytes, const LeadInfo& info) {
  std::size_t n = 1;
  while (n < info.length && n < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[n]);
    const unsigned char low = n == 1 ? info.second_low : 0x80;
    const unsigned char high = n == 1 ? info.second_high : 0xBF;
    if (b < low || b > high) break;
    ++n;
  }
  return n;
}

}  // namespace

std::optional<CodePoint> decode_utf8(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const LeadInfo info = lead_info(lead);
  if (info.length == 0) return std::nullopt;
  if (info.length == 1) return CodePoint{lead, 1};
  if (fitting_prefix(bytes, info) != info.length) return std::nullopt;
  char32_t value = lead & (0xFF >> (info.length + 1));
  for (std::size_t i = 1; i < info.length; ++i) {
    value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  }
  return CodePoint{value, info.length};
}

std::size_t ill_formed_length(std::string_view bytes) {
  const LeadInfo info = lead_info(static_cast<unsigned char>(bytes[0]));
  if (info.length == 0) return 1;
  return fitting_prefix(bytes, info);
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto cp = decode_utf8(bytes);
    if (!cp) return false;
    bytes.remove_prefix(cp->length);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    if (const auto cp = decode_utf8(bytes)) {
      out.append(bytes.substr(0, cp->length));
      bytes.remove_prefix(cp->length);
    } else {
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(ill_formed_length(bytes));
    }
  }
  return out;
}

}  // namespace vostrel::web
