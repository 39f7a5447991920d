// Hosts by the current IDNA mapping table: code points whose mapping changed in recent Unicode
// versions or that were assigned since, and the label checks the processing applies on its own.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <string>
#include <string_view>

#include "web/idna_table.h"
#include "web/punycode.h"
#include "web/url.h"

namespace vostrel::web {
namespace {

struct HostCase {
  const char* name;
  std::string_view input;  // UTF-8, as it stands in a URL
  const char* host;  // the serialised host, or nullptr for "invalid international domain name"
};

template <std::size_t N>
void expect_hosts(const HostCase (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto host = parse_host(c.input, true);
    if (c.host == nullptr) {
      EXPECT_EQ(host.ok() ? "parsed as " + *host : host.error(),
                "invalid international domain name");
    } else {
      EXPECT_EQ(host.ok() ? *host : "failed: " + host.error(), c.host);
    }
  }
}

TEST(Idna, HostsMapByTheCurrentTable) {
  const HostCase kCases[] = {
      {"Georgian capital to its small letter", "\xE1\x82\xA0.ge", "xn--rkj.ge"},
      {"capital sharp s to sharp s, kept as a deviation", "\xE1\xBA\x9E.de", "xn--zca.de"},
      {"palochka to its small letter", "\xD3\x80.ru", "xn--s5a.ru"},
      {"Mongolian vowel separator ignored",
       "a\xE1\xA0\x8E"
       "b.fr",
       "ab.fr"},
      {"Hangul filler ignored",
       "a\xE1\x85\x9F"
       "b.kr",
       "ab.kr"},
      {"corrected compatibility ideograph mapped", "\xF0\xAF\xA1\xA8.cn", "xn--snl.cn"},
      {"letter assigned in Unicode 16", "\xF0\x9E\x97\x90.in", "xn--zo5h.in"},
      {"ideograph assigned in Unicode 17, after the table's version", "\xF0\xB2\x8E\xB0.cn",
       nullptr},
      {"upper case and full-width dot",
       "CAF\xC3\x89\xE3\x80\x82"
       "FR",
       "xn--caf-dma.fr"},
      {"Punycode label beside a non-ASCII one", "xn--caf-dma.\xC3\xA9", "xn--caf-dma.xn--9ca"},
      {"right-to-left label with European digits",
       "\xD8\xA7\xD8\xA8\xD8\xAC"
       "1.eg",
       "xn--1-ymcdq.eg"},
      {"mark assigned in Unicode 16 after a letter", "a\xF0\x91\x8E\xBB.in", "xn--a-jb9i.in"},
      {"joiner after a virama assigned in Unicode 16",
       "\xF0\x91\x8E\x92\xF0\x91\x8F\x8E\xE2\x80\x8D.in", "xn--1ugy307gffa.in"},
      {"unassigned code point", "\xF0\x9F\xAF\xBF.fr", nullptr},
      {"Punycode label that decodes to ASCII", "xn--abc-.\xC3\xA9", nullptr},
      {"Punycode label that does not decode", "xn--99999999.\xC3\xA9", nullptr},
      {"decoded label not in NFC", "xn--e-xbb.\xC3\xA9", nullptr},
      {"label that starts with a combining mark",
       "\xCC\x81"
       "a.fr",
       nullptr},
      {"label that starts with a mark assigned in Unicode 16",
       "\xF0\x91\x8E\xBB"
       "a.in",
       nullptr},
      {"right-to-left label ending in a left-to-right letter",
       "\xD8\xA7"
       "a.eg",
       nullptr},
      {"left-to-right label beside a right-to-left one", "a\xD8\xA7.eg", nullptr},
      {"Arabic and European digits in one label",
       "\xD8\xA7"
       "1\xD9\xA1.eg",
       nullptr},
      {"zero-width joiner without a virama",
       "a\xE2\x80\x8D"
       "b.fr",
       nullptr},
      {"ill-formed UTF-8", "a%FF\xC3\xA9.fr", nullptr},
      // A leading "-" after "xn--" is a digit of the label, not the end of an empty basic part:
      // "-tda" does not decode, and "tda" ("\xC3\xBC") is another label.
      {"Punycode label with a leading hyphen", "\xC3\xA9.xn---tda", nullptr},
      {"Punycode label of a hyphen alone", "\xC3\xA9.xn---", nullptr},
      {"Punycode label with nothing after its basic part", "\xC3\xA9.xn--a-", nullptr},
      {"empty Punycode label", "\xC3\xA9.xn--", nullptr},
  };
  expect_hosts(kCases);
}

// The table and the character properties are of one Unicode version: code points of its newest
// release are read by their own properties (ICU's data is older), and newer ones are not let
// through with ICU's defaults for unassigned code points.
TEST(Idna, CodePointsOfTheTablesVersionByTheirOwnProperties) {
  EXPECT_STREQ(url_detail::kIdnaUnicodeVersion, "16.0.0");
  const HostCase kCases[] = {
      {"dual-joining and right-joining Arabic letters of Unicode 16 around a non-joiner",
       "\xF0\x90\xBB\x83\xE2\x80\x8C\xF0\x90\xBB\x82.eg", "xn--0ug7315gba.eg"},
      {"the same with a transparent mark of Unicode 16 before the non-joiner",
       "\xF0\x90\xBB\x83\xF0\x90\xBB\xBC\xE2\x80\x8C\xF0\x90\xBB\x82.eg", "xn--0ug7315gba2u.eg"},
      {"non-joiner after a spacing virama of Unicode 16",
       "\xF0\x91\x8E\x92\xF0\x91\x8F\x8F\xE2\x80\x8C.in", "xn--0ug0307gifa.in"},
      {"right-to-left letters of Unicode 16", "\xF0\x90\xB5\x8A\xF0\x90\xB5\x8B.ml",
       "xn--9f0dc.ml"},
      {"right-to-left letter and Arabic digit of Unicode 16", "\xF0\x90\xB5\x8A\xF0\x90\xB5\x80.ml",
       "xn--zf0dta.ml"},
      {"left-to-right letter of Unicode 16", "\xF0\x90\x97\x80.al", "xn--4u8c.al"},
      {"non-joiner after a right-to-left letter that does not join",
       "\xF0\x90\xB5\x8A\xE2\x80\x8C\xF0\x90\xBB\x82.ml", nullptr},
      {"label that starts with a transparent mark of Unicode 16",
       "\xF0\x90\xBB\xBC\xF0\x90\xBB\x82.eg", nullptr},
      {"label that starts with a virama of Unicode 16", "\xF0\x91\x8F\x8E\xF0\x91\x8E\x92.in",
       nullptr},
      {"right-to-left label of Unicode 16 ending in a left-to-right letter",
       "\xF0\x90\xB5\x8A"
       "a.ml",
       nullptr},
      {"Arabic digit of Unicode 16 in a left-to-right label", "a\xF0\x90\xB5\x80.ml", nullptr},
      {"label that starts with an Arabic digit of Unicode 16",
       "\xF0\x90\xB5\x80\xF0\x90\xB5\x8A.ml", nullptr},
      {"European and Arabic digits of Unicode 16 in one label",
       "\xF0\x90\xB5\x8A"
       "1\xF0\x90\xB5\x80.ml",
       nullptr},
      {"label that starts with a combining mark of Unicode 17",
       "\xE1\xAB\x8F"
       "a.fr",
       nullptr},
      {"Arabic symbol of Unicode 17 in a right-to-left label", "\xD8\xA7\xEF\xAF\x83.eg", nullptr},
  };
  expect_hosts(kCases);
}

// One code point of each property class that Unicode 16 brought, as the generated rows give it.
TEST(Idna, TheNewestCodePointsCarryTheDatabasesProperties) {
  struct Case {
    char32_t c;
    int bidi, joining;
    bool mark, virama;
  };
  const Case kCases[] = {
      {0x105C0, U_LEFT_TO_RIGHT, U_JT_NON_JOINING, false, false},
      {0x10D4A, U_RIGHT_TO_LEFT, U_JT_NON_JOINING, false, false},
      {0x10D40, U_ARABIC_NUMBER, U_JT_NON_JOINING, false, false},
      {0x10EC2, U_RIGHT_TO_LEFT_ARABIC, U_JT_RIGHT_JOINING, false, false},
      {0x10EC3, U_RIGHT_TO_LEFT_ARABIC, U_JT_DUAL_JOINING, false, false},
      {0x10EFC, U_DIR_NON_SPACING_MARK, U_JT_TRANSPARENT, true, false},
      {0x113CE, U_DIR_NON_SPACING_MARK, U_JT_TRANSPARENT, true, true},
      {0x113CF, U_LEFT_TO_RIGHT, U_JT_NON_JOINING, true, true},
      {0x1E5EF, U_DIR_NON_SPACING_MARK, U_JT_TRANSPARENT, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    const url_detail::IdnaNewerCodePoints* row = url_detail::newer_than_icu(c.c);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->major, 16);
    EXPECT_EQ(row->bidi, c.bidi);
    EXPECT_EQ(row->joining, c.joining);
    EXPECT_EQ(row->mark, c.mark);
    EXPECT_EQ(row->virama, c.virama);
  }
  // Code points of Unicode 17 are unassigned at the table's version.
  for (const char32_t c : {U'\u1ACF', U'\uFBC3', U'\uFBD2', U'\U000323B0'}) {
    EXPECT_EQ(url_detail::idna_range_of(c).status, url_detail::IdnaStatus::kDisallowed)
        << static_cast<unsigned>(c);
  }
}

// A Punycode label that the processing accepts names itself: it decodes, and the decoded label
// encodes back to the same text.
TEST(Idna, PunycodeLabelsParseToThemselves) {
  const char* const kLabels[] = {
      "xn--9ca",       "xn--tda",        "xn--zca",          "xn--caf-dma",
      "xn--bcher-kva", "xn--mgbh0fb",    "xn--fsqu00a",      "xn--zckzah",
      "xn--jxalpdlp",  "xn--wgv71a119e", "xn--80akhbyknj4f",
  };
  for (const char* label : kLabels) {
    SCOPED_TRACE(label);
    const auto host = parse_host(std::string(label) + ".\xC3\xA9", true);
    EXPECT_EQ(host.ok() ? *host : "failed: " + host.error(), std::string(label) + ".xn--9ca");
  }
}

struct PunycodeCase {
  const char* name;
  std::u32string_view unicode;
  std::string_view punycode;
};

// The sample strings of RFC 3492 (section 7.1), each decoded and encoded.
TEST(Punycode, TheSampleStringsDecodeAndEncode) {
  const PunycodeCase kCases[] = {
      {"(A) Arabic",
       U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       U"\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {"(B) Chinese, simplified", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587",
       "ihqwcrb4cv8a8dqg056pqjye"},
      {"(C) Chinese, traditional", U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587",
       "ihqwctvzc91f659drss3x8bo0yb"},
      {"(D) Czech", U"Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky",
       "Proprostnemluvesky-uyb24dma41a"},
      {"(E) Hebrew",
       U"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1"
       U"\u05E8\u05D9\u05DD\u05E2\u05D1\u05E8\u05D9\u05EA",
       "4dbcagdahymbxekheh6e0a7fei0b"},
      {"(F) Hindi",
       U"\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F"
       U"\u094B\u0902\u0928\u0939\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939"
       U"\u0948\u0902",
       "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
      {"(G) Japanese",
       U"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C"
       U"\u306A\u3044\u306E\u304B",
       "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
      {"(J) Spanish", U"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol",
       "PorqunopuedensimplementehablarenEspaol-fmd56a"},
      {"(K) Vietnamese", U"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
       "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
      {"(L) 3 basic code points among ideographs", U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F",
       "3B-ww4c5e180e575a65lsy2b"},
      {"(M) basic part that starts with a hyphen",
       U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
       "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
      {"(N) basic part that ends with a hyphen",
       U"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240",
       "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
      {"(O) digit after kana",
       U"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B"
       U"2",
       "2-u9tlzr9756bt3uc0v"},
      {"(P) Latin and kana",
       U"Maji\u3067Koi\u3059\u308B"
       U"5\u79D2\u524D",
       "MajiKoi5-783gue6qz075azm5e"},
      {"(Q) katakana around Latin",
       U"\u30D1\u30D5\u30A3\u30FC"
       U"de\u30EB\u30F3\u30D0",
       "de-jg4avhby1noc0d"},
      {"(R) kana only", U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
      {"(S) basic code points only", U"-> $1.00 <-", "-> $1.00 <--"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::u32string punycode(c.punycode.begin(), c.punycode.end());
    std::u32string decoded;
    ASSERT_TRUE(url_detail::punycode_decode(punycode, decoded));
    EXPECT_TRUE(decoded == c.unicode);
    std::string encoded;
    ASSERT_TRUE(url_detail::punycode_encode(c.unicode, encoded));
    EXPECT_EQ(encoded, c.punycode);
  }
}

// Where the basic part ends: at the last "-" only when something stands before it.
TEST(Punycode, ALeadingHyphenIsReadAsADigit) {
  struct Case {
    std::u32string_view punycode;
    const char32_t* decoded;  // nullptr: not valid Punycode
  };
  const Case kCases[] = {
      {U"-tda", nullptr}, {U"-", nullptr},     {U"--tda", U"\u00BE-"},
      {U"a-", U"a"},      {U"tda", U"\u00FC"}, {U"", U""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.punycode.begin(), c.punycode.end()));
    std::u32string decoded;
    const bool ok = url_detail::punycode_decode(c.punycode, decoded);
    if (c.decoded == nullptr) {
      EXPECT_FALSE(ok);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(decoded == c.decoded);
    }
  }
}

// The processing takes a text of code points below U+0300 to be in NFC without asking ICU: each
// of them is one that NFC keeps wherever it stands.
TEST(Idna, CodePointsBelowCombiningMarksAreKeptByNfc) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (UChar32 c = 0; c < 0x300; ++c) {
    EXPECT_EQ(unorm2_getCombiningClass(nfc, c), 0) << c;
    EXPECT_EQ(u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK), UNORM_YES) << c;
  }
}

// The processing looks for right-to-left text only from the Hebrew block on.
TEST(Idna, NoCodePointBelowHebrewIsRightToLeft) {
  for (UChar32 c = 0; c < 0x590; ++c) {
    const UCharDirection d = u_charDirection(c);
    EXPECT_TRUE(d != U_RIGHT_TO_LEFT && d != U_RIGHT_TO_LEFT_ARABIC && d != U_ARABIC_NUMBER) << c;
  }
}

// The generated table covers every code point once, in order, and its mappings stay inside
// the mapping array.
TEST(Idna, TheTableCoversEveryCodePointOnce) {
  using url_detail::kIdnaRangeCount;
  using url_detail::kIdnaRanges;
  ASSERT_GT(kIdnaRangeCount, 0u);
  EXPECT_EQ(kIdnaRanges[0].first, 0u);
  EXPECT_EQ(kIdnaRanges[kIdnaRangeCount - 1].last, 0x10FFFFu);
  for (std::size_t i = 0; i < kIdnaRangeCount; ++i) {
    const auto& r = kIdnaRanges[i];
    ASSERT_LE(r.first, r.last) << i;
    if (i > 0) {
      ASSERT_EQ(r.first, kIdnaRanges[i - 1].last + 1) << i;
    }
    if (r.status == url_detail::IdnaStatus::kMapped) {
      ASSERT_LE(r.mapping_begin + r.mapping_length, url_detail::kIdnaMappingCount) << i;
    }
    EXPECT_EQ(&url_detail::idna_range_of(r.first), &r);
    EXPECT_EQ(&url_detail::idna_range_of(r.last), &r);
  }
}

}  // namespace
}  // namespace vostrel::web
