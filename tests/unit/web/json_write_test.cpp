#include "web/json_write.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vostrel::web {
namespace {

TEST(JsonQuote, EscapesQuoteBackslashAndControlsOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string quoted;
  } cases[] = {
      {"plain url", "https://vostrel.fr/fr/rooms", "\"https://vostrel.fr/fr/rooms\""},
      {"empty", "", "\"\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"short escapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"other controls", std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"delete and non-ascii unchanged", "\x7f\xC3\xA9\xE2\x80\xA8",
       "\"\x7f\xC3\xA9\xE2\x80\xA8\""},
      {"script-breaking text stays data", "\");alert(1);//</script>",
       "\"\\\");alert(1);//</script>\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_quote(c.text), c.quoted);
  }
  std::string out = "x=";
  append_json_quoted(out, "a");
  EXPECT_EQ(out, "x=\"a\"");
}

TEST(JsonNumber, ShortestRoundTripWithWholeValuesKeepingOneDigit) {
  struct Case {
    const char* name;
    double value;
    const char* text;
  } cases[] = {
      {"zero", 0.0, "0.0"},
      {"negative zero", -0.0, "-0.0"},
      {"hundred", 100.0, "100.0"},
      {"whole", 1320.0, "1320.0"},
      {"tenth", 0.1, "0.1"},
      {"progress share", 400.0 / 1000.0 * 100.0, "40.0"},
      {"third", 100.0 / 3.0, "33.333333333333336"},
      {"negative", -2.5, "-2.5"},
      {"large whole", 1e21, "1000000000000000000000.0"},
      {"small", 1e-7, "0.0000001"},
      {"infinity", std::numeric_limits<double>::infinity(), "null"},
      {"minus infinity", -std::numeric_limits<double>::infinity(), "null"},
      {"nan", std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_number(c.value), c.text);
  }
}

TEST(JsonNumber, ExtremesReadBackAsTheSameDouble) {
  for (const double value :
       {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
        123456.789e-300}) {
    const std::string text = json_number(value);
    SCOPED_TRACE(text);
    double back = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(ec, std::errc());
    EXPECT_EQ(ptr, text.data() + text.size());
    EXPECT_EQ(back, value);
    EXPECT_EQ(text.find('e'), std::string::npos);
  }
}

}  // namespace
}  // namespace vostrel::web
