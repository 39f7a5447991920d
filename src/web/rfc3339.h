// RFC 3339 date-times ("1985-04-12T23:20:50.52Z"): strict reading and validation.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace vostrel::web {

// A date-time as written, with its offset from UTC.
struct DateTime {
  int year = 0;    // 0000..9999
  int month = 0;   // 1..12
  int day = 0;     // 1..28/29/30/31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60; 60 only for a leap second, at 23:59:60 UTC on a month's last day
  std::uint32_t nanosecond = 0;  // the fraction, digits past the ninth dropped
  int offset_minutes = 0;        // "Z" and "-00:00" give 0
};

// Reads `text` as an RFC 3339 date-time: full-date "T" full-time with a numeric offset or "Z";
// "t" and "z" are accepted too. Fails with a short text naming what is wrong, such as
// "invalid month" or "unexpected trailing characters".
Result<DateTime> parse_rfc3339(std::string_view text);

}  // namespace vostrel::web
