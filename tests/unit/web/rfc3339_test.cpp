/*
 * Tests parse_rfc3339 in three ways: the fields it returns, a list of texts it must accept, and
 * texts it must refuse with an exact error message. Rewording a message in the parser therefore
 * breaks the refusal table.
 */
#include "web/rfc3339.h"

#include <gtest/gtest.h>

namespace vostrel::web {
namespace {

TEST(Rfc3339, ReadsTheFields) {
  // The fraction keeps nine digits, so ".123456789123" gives 123456789 ns; "-08:00" gives -480
  // offset minutes.
  const auto t = parse_rfc3339("1996-12-19T16:39:57.123456789123-08:00");
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->year, 1996);
  EXPECT_EQ(t->month, 12);
  EXPECT_EQ(t->day, 19);
  EXPECT_EQ(t->hour, 16);
  EXPECT_EQ(t->minute, 39);
  EXPECT_EQ(t->second, 57);
  EXPECT_EQ(t->nanosecond, 123456789u);
  EXPECT_EQ(t->offset_minutes, -8 * 60);
  // A short fraction is scaled up: ".5" is 500000000 ns. "+05:30" is 5 × 60 + 30 = 330 minutes.
  EXPECT_EQ(parse_rfc3339("2020-06-01T00:00:00.5+05:30")->nanosecond, 500000000u);
  EXPECT_EQ(parse_rfc3339("2020-06-01T00:00:00+05:30")->offset_minutes, 330);
}

TEST(Rfc3339, AcceptedForms) {
  // Leap seconds are checked in UTC. 15:59:60-08:00 is 23:59:60 UTC on 31 December, and
  // 00:59:60+01:00 on 1 January is 23:59:60 UTC the day before, so both pass. Year 0000, "-00:00"
  // and lower-case 't' and 'z' are accepted too.
  for (const char* text : {
           "1985-04-12T23:20:50.52Z",    // the examples of RFC 3339
           "1996-12-19T16:39:57-08:00",  //
           "1990-12-31T23:59:60Z",       // leap second in UTC
           "1990-12-31T15:59:60-08:00",  // the same leap second in Pacific time
           "1937-01-01T12:00:27.87+00:20",
           "2016-12-31T23:59:60+00:00",
           "2017-01-01T00:59:60+01:00",  // leap second seen east of UTC
           "2024-02-29T00:00:00Z",       // leap day
           "2000-02-29T00:00:00Z",       // leap day of a year divisible by 400
           "2026-01-05t10:00:00z",       // lower-case separator and zone
           "2026-01-05T10:00:00-00:00",  // unknown local offset
           "0000-01-01T00:00:00Z",
           "9999-12-31T23:59:59.999999999Z",
       }) {
    SCOPED_TRACE(text);
    const auto t = parse_rfc3339(text);
    EXPECT_TRUE(t.ok()) << t.error();
  }
}

// 23:59:60-08:00 on 31 December is 07:59:60 UTC on 1 January, so it is refused. A leading blank is
// reported as an invalid year because the year is read from the first character.
TEST(Rfc3339, RefusedForms) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  } cases[] = {
      {"empty", "", "premature end of input"},
      {"date only", "2026-01-05", "premature end of input"},
      {"no offset", "2026-01-05T10:00:00", "premature end of input"},
      {"blank separator", "2026-01-05 10:00:00Z", "expected 'T' between date and time"},
      {"month 13", "2026-13-05T10:00:00Z", "invalid month"},
      {"month 0", "2026-00-05T10:00:00Z", "invalid month"},
      {"day 32", "2026-01-32T10:00:00Z", "invalid day"},
      {"april 31", "2026-04-31T10:00:00Z", "invalid day"},
      {"february 29 of a common year", "2026-02-29T10:00:00Z", "invalid day"},
      {"february 29 of 1900", "1900-02-29T10:00:00Z", "invalid day"},
      {"hour 24", "2026-01-05T24:00:00Z", "invalid hour"},
      {"minute 60", "2026-01-05T10:60:00Z", "invalid minute"},
      {"second 61", "2026-01-05T10:00:61Z", "invalid second"},
      {"leap second at another time", "2026-01-05T10:00:60Z", "invalid leap second"},
      {"leap second not at a month's end", "1990-12-30T23:59:60Z", "invalid leap second"},
      {"leap second local time without offset", "1990-12-31T23:59:60-08:00", "invalid leap second"},
      {"short year", "26-01-05T10:00:00Z", "invalid year"},
      {"one-digit month", "2026-1-05T10:00:00Z", "invalid month"},
      {"empty fraction", "2026-01-05T10:00:00.Z", "invalid fraction of a second"},
      {"offset without colon", "2026-01-05T10:00:00+0100", "expected ':' in the offset"},
      {"offset hour 24", "2026-01-05T10:00:00+24:00", "invalid offset hour"},
      {"offset minute 60", "2026-01-05T10:00:00+01:60", "invalid offset minute"},
      {"zone name", "2026-01-05T10:00:00 UTC", "expected 'Z' or a numeric offset"},
      {"trailing text", "2026-01-05T10:00:00Zx", "unexpected trailing characters"},
      {"leading blank", " 2026-01-05T10:00:00Z", "invalid year"},
      {"slashes", "2026/01/05T10:00:00Z", "expected '-' after the year"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t = parse_rfc3339(c.text);
    // ASSERT_FALSE ends the test at the first text that parses, before error() is read on a result
    // that holds no error.
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error(), c.error);
  }
}

}  // namespace
}  // namespace vostrel::web
