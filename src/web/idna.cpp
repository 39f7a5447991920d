#include "web/idna.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/idna_table.h"
#include "web/punycode.h"

namespace vostrel::web::url_detail {

namespace {

const IdnaRange& search_range_of(char32_t c) {
  const IdnaRange* end = kIdnaRanges + kIdnaRangeCount;
  const IdnaRange* after = std::upper_bound(
      kIdnaRanges, end, c, [](char32_t v, const IdnaRange& r) { return v < r.first; });
  return *(after - 1);
}

}  // namespace

const IdnaRange& idna_range_of(char32_t c) {
  // ASCII, which most labels are made of, by a table of the ranges looked up once.
  static const auto ascii = [] {
    std::array<const IdnaRange*, 0x80> ranges{};
    for (char32_t a = 0; a < 0x80; ++a) ranges[a] = &search_range_of(a);
    return ranges;
  }();
  return c < 0x80 ? *ascii[c] : search_range_of(c);
}

const IdnaNewerCodePoints* newer_than_icu(char32_t c) {
  if (kIdnaNewerCount == 0 || c < kIdnaNewerCodePoints[0].first) return nullptr;
  static const std::pair<int, int> icu_version = [] {
    UVersionInfo version;
    u_getUnicodeVersion(version);
    return std::pair<int, int>(version[0], version[1]);
  }();
  const IdnaNewerCodePoints* end = kIdnaNewerCodePoints + kIdnaNewerCount;
  const IdnaNewerCodePoints* after =
      std::upper_bound(kIdnaNewerCodePoints, end, c,
                       [](char32_t v, const IdnaNewerCodePoints& r) { return v < r.first; });
  if (after == kIdnaNewerCodePoints) return nullptr;
  const IdnaNewerCodePoints& r = *(after - 1);
  if (c > r.last || std::pair<int, int>(r.major, r.minor) <= icu_version) return nullptr;
  return &r;
}

namespace {

const UNormalizer2* nfc() {
  static const UNormalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFCInstance(&status);
    return U_FAILURE(status) ? nullptr : n;
  }();
  return instance;
}

bool to_utf16(std::u32string_view text, std::u16string& out) {
  out.clear();
  for (char32_t c : text) {
    if (c > 0xFFFF) {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out.size() <= static_cast<std::size_t>(INT32_MAX);
}

void from_utf16(std::u16string_view text, std::u32string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    out.push_back(static_cast<char32_t>(c));
  }
}

// Whether every code point of `text` is one that NFC keeps as it is wherever it stands (quick
// check Yes, combining class 0): such a text is in NFC, as ICU's own check finds from the same
// data, without converting it. Below U+0300 every code point is one.
bool plainly_nfc(const UNormalizer2* n, std::u32string_view text) {
  for (char32_t c : text) {
    if (c < 0x300) continue;
    const auto cp = static_cast<UChar32>(c);
    if (unorm2_getCombiningClass(n, cp) != 0 ||
        u_getIntPropertyValue(cp, UCHAR_NFC_QUICK_CHECK) != UNORM_YES) {
      return false;
    }
  }
  return true;
}

// Whether `text` is in NFC; when it is not and `normalized` is given, puts its NFC form there
// (which may be the string `text` views: `text` is read in full before).
bool nfc_form(std::u32string_view text, std::u32string* normalized) {
  const UNormalizer2* n = nfc();
  if (n == nullptr) return false;
  if (plainly_nfc(n, text)) return true;
  std::u16string utf16;
  if (!to_utf16(text, utf16)) return false;
  const auto length = static_cast<int32_t>(utf16.size());
  UErrorCode status = U_ZERO_ERROR;
  const UBool already = unorm2_isNormalized(n, utf16.data(), length, &status);
  if (U_FAILURE(status)) return false;
  if (already || normalized == nullptr) return already;
  std::u16string result(utf16.size() * 3 + 16, u'\0');
  status = U_ZERO_ERROR;
  const int32_t written = unorm2_normalize(n, utf16.data(), length, result.data(),
                                           static_cast<int32_t>(result.size()), &status);
  if (U_FAILURE(status)) return false;
  result.resize(static_cast<std::size_t>(written));
  from_utf16(result, *normalized);
  return true;
}

// The character properties the checks read: ICU's, or the generated ones for a code point
// newer than ICU's data.
bool is_mark(char32_t c) {
  if (const IdnaNewerCodePoints* newer = newer_than_icu(c)) return newer->mark;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

bool is_virama(char32_t c) {
  if (const IdnaNewerCodePoints* newer = newer_than_icu(c)) return newer->virama;
  return u_getCombiningClass(static_cast<UChar32>(c)) == 9;
}

int joining_type(char32_t c) {
  if (const IdnaNewerCodePoints* newer = newer_than_icu(c)) return newer->joining;
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_JOINING_TYPE);
}

// The joiner rules: U+200D only after a virama; U+200C after a virama, or between a
// left- or dual-joining and a right- or dual-joining letter with only transparent ones between.
bool joiners_hold(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c != 0x200C && c != 0x200D) continue;
    if (i > 0 && is_virama(label[i - 1])) continue;
    if (c == 0x200D) return false;
    std::size_t before = i;
    while (before > 0 && joining_type(label[before - 1]) == U_JT_TRANSPARENT) --before;
    if (before == 0) return false;
    const int left = joining_type(label[before - 1]);
    if (left != U_JT_LEFT_JOINING && left != U_JT_DUAL_JOINING) return false;
    std::size_t after = i + 1;
    while (after < label.size() && joining_type(label[after]) == U_JT_TRANSPARENT) ++after;
    if (after == label.size()) return false;
    const int right = joining_type(label[after]);
    if (right != U_JT_RIGHT_JOINING && right != U_JT_DUAL_JOINING) return false;
  }
  return true;
}

UCharDirection direction(char32_t c) {
  if (const IdnaNewerCodePoints* newer = newer_than_icu(c)) {
    return static_cast<UCharDirection>(newer->bidi);
  }
  return u_charDirection(static_cast<UChar32>(c));
}

// No code point below the Hebrew block is right-to-left or an Arabic digit.
constexpr char32_t kFirstRightToLeft = 0x590;

bool is_rtl_label(std::u32string_view label) {
  for (char32_t c : label) {
    if (c < kFirstRightToLeft) continue;
    const UCharDirection d = direction(c);
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER) return true;
  }
  return false;
}

// The six rules for labels of a domain name with right-to-left text.
bool bidi_rules_hold(std::u32string_view label) {
  const UCharDirection first = direction(label.front());
  const bool rtl = first == U_RIGHT_TO_LEFT || first == U_RIGHT_TO_LEFT_ARABIC;
  if (!rtl && first != U_LEFT_TO_RIGHT) return false;
  std::size_t end = label.size();
  while (end > 0 && direction(label[end - 1]) == U_DIR_NON_SPACING_MARK) --end;
  if (end == 0) return false;
  const UCharDirection last = direction(label[end - 1]);
  bool european = false, arabic = false;
  for (char32_t c : label) {
    const UCharDirection d = direction(c);
    switch (d) {
      case U_EUROPEAN_NUMBER:
        european = true;
        break;
      case U_ARABIC_NUMBER:
        if (!rtl) return false;
        arabic = true;
        break;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
        if (!rtl) return false;
        break;
      case U_LEFT_TO_RIGHT:
        if (rtl) return false;
        break;
      case U_EUROPEAN_NUMBER_SEPARATOR:
      case U_COMMON_NUMBER_SEPARATOR:
      case U_EUROPEAN_NUMBER_TERMINATOR:
      case U_OTHER_NEUTRAL:
      case U_BOUNDARY_NEUTRAL:
      case U_DIR_NON_SPACING_MARK:
        break;
      default:
        return false;
    }
  }
  if (rtl) {
    if (european && arabic) return false;
    return last == U_RIGHT_TO_LEFT || last == U_RIGHT_TO_LEFT_ARABIC || last == U_EUROPEAN_NUMBER ||
           last == U_ARABIC_NUMBER;
  }
  return last == U_LEFT_TO_RIGHT || last == U_EUROPEAN_NUMBER;
}

bool starts_with_ace_prefix(std::u32string_view label) {
  return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' &&
         label[3] == '-';
}

bool all_ascii(std::u32string_view label) {
  return std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
}

// The label checks a processed label must pass (a decoded one is checked for NFC too).
bool label_is_valid(std::u32string_view label, bool decoded) {
  if (decoded && !nfc_form(label, nullptr)) return false;
  if (starts_with_ace_prefix(label)) return false;
  if (is_mark(label.front())) return false;
  for (char32_t c : label) {
    if (c == '.') return false;
    const IdnaStatus status = idna_range_of(c).status;
    if (status != IdnaStatus::kValid && status != IdnaStatus::kDeviation) return false;
  }
  return joiners_hold(label);
}

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  bool ascii = true;
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    out.assign(domain);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return true;
  }
  if (domain.size() > static_cast<std::size_t>(INT32_MAX) / 4) return false;

  // Mapping by the table: ill-formed UTF-8 decodes to U+FFFD, which is disallowed as well.
  std::u32string mapped;
  mapped.reserve(domain.size());
  const auto length = static_cast<int32_t>(domain.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(domain.data(), i, length, c);
    if (c < 0) return false;
    const IdnaRange& range = idna_range_of(static_cast<char32_t>(c));
    switch (range.status) {
      case IdnaStatus::kValid:
      case IdnaStatus::kDeviation:
        mapped.push_back(static_cast<char32_t>(c));
        break;
      case IdnaStatus::kIgnored:
        break;
      case IdnaStatus::kMapped:
        mapped.append(kIdnaMappings + range.mapping_begin, range.mapping_length);
        break;
      case IdnaStatus::kDisallowed:
        return false;
    }
  }
  if (!nfc_form(mapped, &mapped)) return false;

  // Labels, each decoded from Punycode when it carries the prefix, then checked. A label views
  // `mapped`, or its decoded form in `unicode_labels`, which holds room for every label so
  // that no view moves.
  struct Label {
    std::u32string_view text;
    bool decoded;
  };
  const auto count = static_cast<std::size_t>(std::count(mapped.begin(), mapped.end(), U'.')) + 1;
  std::vector<Label> labels;
  labels.reserve(count);
  for (std::size_t start = 0;;) {
    const std::size_t dot = mapped.find(U'.', start);
    const std::size_t end = dot == std::u32string::npos ? mapped.size() : dot;
    labels.push_back({std::u32string_view(mapped).substr(start, end - start), false});
    if (dot == std::u32string::npos) break;
    start = dot + 1;
  }
  std::vector<std::u32string> unicode_labels;
  bool rtl = false;
  for (Label& entry : labels) {
    const std::u32string_view label = entry.text;
    if (label.empty()) continue;
    if (starts_with_ace_prefix(label)) {
      if (!all_ascii(label)) return false;
      const std::u32string_view ace = label.substr(4);
      std::u32string unicode;
      if (!punycode_decode(ace, unicode)) return false;
      if (unicode.empty() || all_ascii(unicode)) return false;
      // Only the label's own Punycode form names it: one that encodes back to other text is
      // refused rather than read as the label it encodes.
      std::string again;
      if (!punycode_encode(unicode, again) ||
          !std::equal(again.begin(), again.end(), ace.begin(), ace.end())) {
        return false;
      }
      if (unicode_labels.empty()) unicode_labels.reserve(count);
      unicode_labels.push_back(std::move(unicode));
      entry = {unicode_labels.back(), true};
    }
    if (!label_is_valid(entry.text, entry.decoded)) return false;
    rtl = rtl || is_rtl_label(entry.text);
  }
  if (rtl) {
    for (const Label& entry : labels) {
      if (!entry.text.empty() && !bidi_rules_hold(entry.text)) return false;
    }
  }

  out.clear();
  for (std::size_t k = 0; k < labels.size(); ++k) {
    if (k > 0) out.push_back('.');
    const std::u32string_view label = labels[k].text;
    if (all_ascii(label)) {
      for (char32_t c : label) out.push_back(static_cast<char>(c));
    } else {
      out.append("xn--");
      if (!punycode_encode(label, out)) return false;
    }
  }
  return true;
}

}  // namespace vostrel::web::url_detail
