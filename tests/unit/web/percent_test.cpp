/*
 * Table tests of the percent helpers. Lossy decoding turns each escape of two hex digits, in
 * either case, into its byte, keeps malformed escapes and '+' as they are, and replaces invalid
 * UTF-8 with U+FFFD (bytes EF BF BD). Byte decoding keeps such bytes. The version encoder escapes
 * controls, DEL, '+' and high bytes in upper-case hex while leaving other punctuation as it is.
 */
#include "web/percent.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel::web {
namespace {

// Decoding runs only once: "%2541" gives "%41", not "A". Replacement counts follow the table: a
// truncated sequence gives one U+FFFD, while an overlong form, a surrogate and a code point above
// U+10FFFF give one per byte.
TEST(PercentDecodeLossy, DecodesEscapesAndReplacesInvalidUtf8) {
  struct Case {
    const char* name;
    std::string input;
    std::string decoded;
  } cases[] = {
      {"nothing escaped", "/index.html", "/index.html"},
      {"encoded full stop", "/index%2Ehtml", "/index.html"},
      {"lower-case hex", "%2e%2F", "./"},
      {"plus stays plus", "a+b", "a+b"},
      {"utf-8 from escapes", "%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"percent without digits", "100%", "100%"},
      {"percent with one digit", "%4", "%4"},
      {"percent with non-hex", "%zz%4g", "%zz%4g"},
      {"escaped percent", "%2541", "%41"},
      {"nul byte", "a%00b", std::string("a\0b", 3)},
      {"lone continuation byte", "%80", "\xEF\xBF\xBD"},
      {"invalid lead byte", "a%FFb",
       "a\xEF\xBF\xBD"
       "b"},
      {"truncated sequence is one replacement", "%E2%82", "\xEF\xBF\xBD"},
      {"truncated then ascii", "%E2%82x", "\xEF\xBF\xBDx"},
      {"overlong form", "%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above U+10FFFF", "%F4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"raw invalid byte in input", "\xC3(", "\xEF\xBF\xBD("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(percent_decode_lossy(c.input), c.decoded);
  }
  // The byte decoder keeps the 0xFF that the lossy decoder would replace.
  EXPECT_EQ(percent_decode_bytes("%FF%41"),
            "\xFF"
            "A");
}

TEST(PercentEncodeVersion, EscapesControlsPlusDeleteAndHighBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::string encoded;
  } cases[] = {
      {"plain version", "0.2.2", "0.2.2"},
      {"pre-release unchanged", "1.0.0-rc.1", "1.0.0-rc.1"},
      {"build metadata plus", "1.0.0+build.5", "1.0.0%2Bbuild.5"},
      {"controls and delete", std::string("\x00\x1f\x7f", 3), "%00%1F%7F"},
      {"high bytes upper-case", "\xC3\xA9", "%C3%A9"},
      {"other punctuation stays", " /?#%", " /?#%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(percent_encode_version(c.input), c.encoded);
  }
}

}  // namespace
}  // namespace vostrel::web
