/*
 * Converts between Unix seconds and calendar fields, and reads and writes RFC 3339 text. A
 * `DateTime` holds UTC seconds plus the offset it is shown in: parsing subtracts the offset from
 * the local time, formatting adds it back. Both formatters split the seconds into fields with
 * floored division, so times before 1970 work, and then pass through one function that checks the
 * year and builds the text.
 */
#include "base/src/datetime.hpp"

#include <chrono>
#include <ctime>
#include <fmt/format.h>

namespace base::datetime {

// Howard Hinnant's civil-calendar algorithms.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from 1 March here, which puts the leap day at the very end of a year;
  // January and February belong to the year before.
  y -= m <= 2;
  // An era is 400 years. The shift by 399 turns truncation into rounding down: year -1 falls in
  // era -1 with `yoe` 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March, from 0. The fraction gives the days before a month: April (1) gives 155 /
  // 5 = 31, May (2) gives 308 / 5 = 61.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. That date gives
  // era 4 and `doe` 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters only on an era's last
  // day: 146096 - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
}

namespace {

// C++ division truncates towards zero; this rounds down instead. Second -1 must fall on day -1,
// leaving 86399 seconds, which is 23:59:59 on 1969-12-31.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

CivilTime civil_of(std::int64_t local_seconds, std::uint32_t nanos) {
  CivilTime c;
  const std::int64_t days = floor_div(local_seconds, 86400);
  const std::int64_t secs = local_seconds - days * 86400;
  civil_from_days(days, c.year, c.month, c.day);
  c.hour = static_cast<unsigned>(secs / 3600);
  c.minute = static_cast<unsigned>((secs / 60) % 60);
  c.second = static_cast<unsigned>(secs % 60);
  c.nanos = nanos;
  return c;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, since it indexes the table unchecked.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Drops trailing zeros: 500000000 gives ".5" and 1000 gives ".000001". Zero gives no text, not
// even the point.
std::string fraction_text(std::uint32_t nanos) {
  if (nanos == 0) return {};
  std::string digits = fmt::format("{:09}", nanos);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return "." + digits;
}

Result<std::string> format_civil(const CivilTime& c, std::string_view suffix) {
  // The year tested is the one to be printed, after the offset: 9999-12-31T23:30 UTC shown at
  // +01:00 is refused.
  if (c.year < 0 || c.year > 9999) return error(fmt::format("year {} is outside 0..9999", c.year));
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", c.year, c.month, c.day, c.hour, c.minute, c.second,
                     fraction_text(c.nanos), suffix);
}

}  // namespace

CivilTime to_civil(const DateTime& dt) { return civil_of(dt.unix_seconds + dt.offset_seconds, dt.nanos); }

std::optional<DateTime> parse_rfc3339(std::string_view s) {
  std::size_t i = 0;
  // Moves the shared position `i` and writes `out` only when all `n` characters are digits.
  auto digits = [&](std::size_t n, unsigned& out) -> bool {
    if (i + n > s.size()) return false;
    unsigned v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const char ch = s[i + k];
      if (ch < '0' || ch > '9') return false;
      v = v * 10 + static_cast<unsigned>(ch - '0');
    }
    i += n;
    out = v;
    return true;
  };
  auto expect = [&](char ch) -> bool {
    if (i >= s.size() || s[i] != ch) return false;
    ++i;
    return true;
  };
  unsigned year, month, day, hour, minute, second;
  if (!digits(4, year) || !expect('-') || !digits(2, month) || !expect('-') || !digits(2, day)) return std::nullopt;
  if (i >= s.size() || (s[i] != 'T' && s[i] != 't' && s[i] != ' ')) return std::nullopt;
  ++i;
  if (!digits(2, hour) || !expect(':') || !digits(2, minute) || !expect(':') || !digits(2, second)) return std::nullopt;
  // The month range must be tested first, because `days_in_month` relies on it.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // RFC 3339 allows a leap second; it reads as the last second before it.
  if (second == 60) second = 59;
  std::uint32_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t start = i;
    // ".25" adds 2 * 100000000 and 5 * 10000000. After nine digits the scale is 0, so further
    // digits are accepted but add nothing.
    std::uint32_t scale = 100'000'000;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      nanos += static_cast<std::uint32_t>(s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return std::nullopt;
  }
  // The offset is mandatory; a time without one is rejected.
  if (i >= s.size()) return std::nullopt;
  std::int32_t offset = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    const int sign = s[i] == '-' ? -1 : 1;
    ++i;
    unsigned oh, om;
    if (!digits(2, oh) || !expect(':') || !digits(2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    offset = sign * static_cast<std::int32_t>(oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // For 1970-01-01T01:00:00+01:00 the local count is 3600 and the offset 3600, so the stored time
  // is 0.
  const std::int64_t local = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return DateTime{local - offset, nanos, offset};
}

Result<std::string> format_utc(std::int64_t unix_seconds, std::uint32_t nanos) {
  return format_civil(civil_of(unix_seconds, nanos), "Z");
}

Result<std::string> format_rfc3339(const DateTime& dt) {
  if (dt.offset_seconds == 0) return format_civil(to_civil(dt), "Z");
  // The sign is written separately, so hours and minutes come from the magnitude: -5400 gives
  // "-01:30". Seconds of an offset are not shown.
  const std::int32_t off = dt.offset_seconds < 0 ? -dt.offset_seconds : dt.offset_seconds;
  const std::string suffix = fmt::format("{}{:02}:{:02}", dt.offset_seconds < 0 ? '-' : '+', off / 3600, (off / 60) % 60);
  return format_civil(to_civil(dt), suffix);
}

DateTime now_utc() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return DateTime{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec), 0};
}

}  // namespace base::datetime
