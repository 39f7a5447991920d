/*
 * Checks the base64 encoder and strict decoder: known plain/encoded pairs both ways, a round trip
 * of every byte value, the exact error text for each kind of malformed input, and that altering
 * any one symbol of a valid text is either refused or decodes to other bytes. Decoding returns a
 * Result whose ok() must be checked before its value is read with * or its message with error().
 * The failure table also fixes the order in which the decoder's checks run.
 */
#include "web/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vostrel::web {
namespace {

// Copies the characters of a view into bytes so that decoded output can be compared with a plain
// text, including the empty one.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The test vectors of RFC 4648, section 10.
struct Vector {
  const char* plain;
  const char* encoded;
} const kRfcVectors[] = {{"", ""},
                         {"f", "Zg=="},
                         {"fo", "Zm8="},
                         {"foo", "Zm9v"},
                         {"foob", "Zm9vYg=="},
                         {"fooba", "Zm9vYmE="},
                         {"foobar", "Zm9vYmFy"}};

TEST(Base64, EncodesRfcVectors) {
  for (const auto& v : kRfcVectors) {
    SCOPED_TRACE(v.plain);
    EXPECT_EQ(base64_encode(std::string_view(v.plain)), v.encoded);
  }
}

TEST(Base64, DecodesRfcVectors) {
  for (const auto& v : kRfcVectors) {
    SCOPED_TRACE(v.encoded);
    const auto decoded = base64_decode(v.encoded);
    // ASSERT ends the whole test on a failed decode, so *decoded is only read from a successful
    // Result.
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, bytes_of(v.plain));
  }
}

TEST(Base64, AllByteValuesRoundTripWithBothHighSymbols) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  const std::string text = base64_encode(all);
  // 256 bytes are 85 full groups of three plus one byte left over, so 86 groups of four symbols
  // give 344, the last group padded with "==".
  EXPECT_EQ(text.size(), 344u);
  EXPECT_NE(text.find('+'), std::string::npos);
  EXPECT_NE(text.find('/'), std::string::npos);
  // The encoder writes one unbroken line, however long the input.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const auto back = base64_decode(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, all);
  // 0xFB 0xFF splits into the 6-bit values 62, 63 and 60 (the last four bits padded with two zero
  // bits), giving "+", "/", "8" and one "=".
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
}

// Symbols are checked first, at zero-based byte offsets with the byte printed as an unsigned
// value; "=" is refused anywhere but the end. Then the symbol count without padding is checked
// ("Zm9vY===" counts 5, a remainder of 1 that no byte count gives), then padding to a multiple of
// four, then unused low bits of the last symbol. "Zh==" fails because 'h' is 33 (100001) and only
// its top two bits belong to the byte, while 'g' (32) is accepted.
TEST(Base64, StrictDecodingFailures) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"url-safe symbol", "Zm9v-A==", "Invalid symbol 45, offset 4."},
      {"underscore", "_m9v", "Invalid symbol 95, offset 0."},
      {"line break", "Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
      {"blank", "Zm9v YmFy", "Invalid symbol 32, offset 4."},
      {"trailing newline", "Zm8=\n", "Invalid symbol 10, offset 4."},
      {"high byte", "Zm\xC3\xA9", "Invalid symbol 195, offset 2."},
      {"padding inside", "Zm=v", "Invalid symbol 61, offset 2."},
      {"padding between groups", "Zg==Zg==", "Invalid symbol 61, offset 2."},
      {"first bad symbol wins over length", "Z*", "Invalid symbol 42, offset 1."},
      {"one symbol", "Z", "Invalid input length: 1"},
      {"five symbols", "Zm9vY", "Invalid input length: 5"},
      {"five symbols padded", "Zm9vY===", "Invalid input length: 5"},
      {"missing padding", "Zg", "Invalid padding"},
      {"short padding", "Zg=", "Invalid padding"},
      {"missing single padding", "Zm8", "Invalid padding"},
      {"too much padding", "Zm8==", "Invalid padding"},
      {"padding after full group", "Zm9v====", "Invalid padding"},
      {"padding only", "====", "Invalid padding"},
      {"stray bits after one byte", "Zh==", "Invalid last symbol 104, offset 1."},
      {"stray bits after two bytes", "Zm9=", "Invalid last symbol 57, offset 2."},
      {"stray bits at the end of a longer text", "Zm9vYmF=", "Invalid last symbol 70, offset 6."},
      {"padding checked before stray bits", "Zh", "Invalid padding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST(Base64, EveryAltered1SymbolOfAGoodTextIsCaughtOrChangesTheBytes) {
  const std::string good = base64_encode(std::string_view("minisign key"));
  const auto original = base64_decode(good);
  ASSERT_TRUE(original.ok());
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string tampered = good;
    // Each position gets a symbol different from the one it had: 'A' unless it already is 'A',
    // then 'B'.
    tampered[i] = tampered[i] == 'A' ? 'B' : 'A';
    SCOPED_TRACE(tampered);
    const auto decoded = base64_decode(tampered);
    // A change that touches only the unused low bits of the last symbol cannot alter the bytes, so
    // the decoder must refuse it for this to hold.
    EXPECT_TRUE(!decoded.ok() || *decoded != *original);
  }
}

}  // namespace
}  // namespace vostrel::web
