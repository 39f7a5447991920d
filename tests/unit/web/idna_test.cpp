// Hosts by the current IDNA mapping table: code points whose mapping changed in recent Unicode
// versions or that were assigned since, and the label checks the processing applies on its own.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "web/idna_table.h"
#include "web/url.h"

namespace vostrel::web {
namespace {

struct HostCase {
  const char* name;
  std::string_view input;  // UTF-8, as it stands in a URL
  const char* host;  // the serialised host, or nullptr for "invalid international domain name"
};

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
      {"ideograph assigned in Unicode 17", "\xF0\xB2\x8E\xB0.cn", "xn--031o.cn"},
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
  };
  for (const auto& c : kCases) {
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
