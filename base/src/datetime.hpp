#pragma once
// RFC 3339 date-times with nanosecond fractions and offsets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace base::datetime {

// An instant with the offset it was written in.
struct DateTime {
  std::int64_t unix_seconds = 0;  // seconds since 1970-01-01T00:00:00Z
  std::uint32_t nanos = 0;        // 0..999'999'999
  std::int32_t offset_seconds = 0;  // east of UTC; 0 for "Z"

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Calendar fields of a DateTime in its own offset.
struct CivilTime {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  unsigned hour = 0, minute = 0, second = 0;
  std::uint32_t nanos = 0;
};

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);

CivilTime to_civil(const DateTime& dt);

// Parses an RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)". The separator
// may be "T", "t" or a space, "z" counts as "Z", and a fraction of more than nine
// digits is truncated to nanoseconds. A leap second (":60") reads as second 59.
std::optional<DateTime> parse_rfc3339(std::string_view text);

// Formats in UTC with the letter Z; the fraction is the nanoseconds with trailing
// zeros dropped, left out when zero. Fails for a year outside 0..9999.
Result<std::string> format_utc(std::int64_t unix_seconds, std::uint32_t nanos);

// Formats in the DateTime's own offset ("Z" for zero), fraction as in format_utc.
Result<std::string> format_rfc3339(const DateTime& dt);

// The system clock at full resolution.
DateTime now_utc();

}  // namespace base::datetime
