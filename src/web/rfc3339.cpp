/*
 * Parses an RFC 3339 date-time into a DateTime. A Reader keeps only the first error, so the fixed
 * date and time fields are read one after another and checked once. The optional fraction and the
 * offset are then read directly. A second of 60 is accepted only at 23:59:60 UTC on the last day
 * of a month.
 */
#include "web/rfc3339.h"

#include <string>

namespace vostrel::web {
namespace {

// By the Gregorian rule 2000 is a leap year and 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// A cursor that keeps the first failure; once one is recorded every later read does nothing.
struct Reader {
  std::string_view text;
  std::size_t pos = 0;
  std::string error;

  bool at_end() const { return pos >= text.size(); }
  bool failed() const { return !error.empty(); }
  void fail(std::string why) {
    if (error.empty()) error = std::move(why);
  }

  // Exactly `count` decimal digits whose value lies in [low, high].
  int number(int count, const char* component, int low, int high) {
    // Returns `low` on failure, so a failed field still holds an in-range value, for example month
    // 1 for indexing kDays.
    if (failed()) return low;
    int value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
      if (at_end()) {
        fail("premature end of input");
        return low;
      }
      const char c = text[pos];
      if (c < '0' || c > '9') {
        fail(std::string("invalid ") + component);
        return low;
      }
      value = value * 10 + (c - '0');
    }
    if (value < low || value > high) {
      fail(std::string("invalid ") + component);
      return low;
    }
    return value;
  }

  // One separator byte, given in its two accepted letter cases.
  void expect(char lower, char upper, const char* what) {
    if (failed()) return;
    if (at_end()) return fail("premature end of input");
    if (text[pos] != lower && text[pos] != upper) return fail(std::string("expected ") + what);
    ++pos;
  }
};

// Whether a second 60 at this local time falls on 23:59:60 UTC of a month's last day.
bool is_leap_second_moment(const DateTime& t) {
  // Subtracts the offset to get UTC minutes, rolling the date when the result leaves the day. For
  // example, 02:59 at +03:00 gives -1, which becomes 23:59 of the previous day.
  int minutes = t.hour * 60 + t.minute - t.offset_minutes;
  int year = t.year, month = t.month, day = t.day;
  if (minutes < 0) {
    minutes += 24 * 60;
    if (--day == 0) {
      if (--month == 0) {
        month = 12;
        --year;
      }
      day = days_in_month(year, month);
    }
  } else if (minutes >= 24 * 60) {
    minutes -= 24 * 60;
    if (++day > days_in_month(year, month)) {
      day = 1;
      if (++month == 13) {
        month = 1;
        ++year;
      }
    }
  }
  // Rolling can carry the date to year -1 or 10000, so the year is checked again here.
  return minutes == 23 * 60 + 59 && year >= 0 && year <= 9999 && day == days_in_month(year, month);
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader in{text, 0, {}};
  DateTime t;
  t.year = in.number(4, "year", 0, 9999);
  in.expect('-', '-', "'-' after the year");
  t.month = in.number(2, "month", 1, 12);
  in.expect('-', '-', "'-' after the month");
  t.day = in.number(2, "day", 1, 31);
  // number allows 31 for any month, so the day is checked against its month here; 2023-02-29
  // fails.
  if (!in.failed() && t.day > days_in_month(t.year, t.month)) in.fail("invalid day");
  in.expect('t', 'T', "'T' between date and time");
  t.hour = in.number(2, "hour", 0, 23);
  in.expect(':', ':', "':' after the hour");
  t.minute = in.number(2, "minute", 0, 59);
  in.expect(':', ':', "':' after the minute");
  t.second = in.number(2, "second", 0, 60);
  // Only here are the fixed fields checked, because the reader has kept the first error.
  if (in.failed()) return err(in.error);

  if (!in.at_end() && text[in.pos] == '.') {
    ++in.pos;
    const std::size_t start = in.pos;
    std::uint32_t nanos = 0;
    int kept = 0;
    // Digits after the ninth are consumed but dropped. ".5" keeps 5 and is then padded to
    // 500000000 ns.
    for (; !in.at_end() && text[in.pos] >= '0' && text[in.pos] <= '9'; ++in.pos) {
      if (kept < 9) {
        nanos = nanos * 10 + static_cast<std::uint32_t>(text[in.pos] - '0');
        ++kept;
      }
    }
    // A '.' needs at least one digit after it.
    if (in.pos == start) return err("invalid fraction of a second");
    for (; kept < 9; ++kept) nanos *= 10;
    t.nanosecond = nanos;
  }

  if (in.at_end()) return err("premature end of input");
  const char sign = text[in.pos];
  if (sign == 'Z' || sign == 'z') {
    ++in.pos;
  } else if (sign == '+' || sign == '-') {
    ++in.pos;
    const int hours = in.number(2, "offset hour", 0, 23);
    in.expect(':', ':', "':' in the offset");
    const int minutes = in.number(2, "offset minute", 0, 59);
    if (in.failed()) return err(in.error);
    // For example, "-05:30" gives -330.
    t.offset_minutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
  } else {
    return err("expected 'Z' or a numeric offset");
  }
  if (!in.at_end()) return err("unexpected trailing characters");
  // This check comes last because the leap second depends on the offset.
  if (t.second == 60 && !is_leap_second_moment(t)) return err("invalid leap second");
  return t;
}

}  // namespace vostrel::web
