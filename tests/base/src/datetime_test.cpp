/*
 * These tests check the conversion between RFC 3339 text and a time held as Unix seconds,
 * nanoseconds and a UTC offset. Parsing is tried on accepted and refused spellings, formatting on
 * fractions and the year limits, and a last test checks that a parsed offset survives into civil
 * fields and back into text.
 */
#include "base/src/datetime.hpp"

#include <gtest/gtest.h>

namespace dt = base::datetime;

TEST(DateTime, ParsesOffsetsAndFractions) {
  // The seconds are in UTC, with the offset kept beside them: 23:30 at -05:00 is 04:30 the next
  // day in UTC, giving 1767241800 and -18000. Second 60 is folded onto second 59 and keeps its
  // fraction.
  struct Case {
    const char* text;
    std::int64_t secs;
    std::uint32_t nanos;
    std::int32_t offset;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0, 0, 0},
      {"2025-06-08T23:10:00Z", 1749424200, 0, 0},
      {"2025-06-08T23:10:00.5Z", 1749424200, 500000000, 0},
      {"2025-06-08T23:10:00.000000001z", 1749424200, 1, 0},
      {"2025-06-08T23:10:00.1234567891Z", 1749424200, 123456789, 0},  // extra digits truncated
      {"2025-12-31T23:30:00-05:00", 1767241800, 0, -18000},
      {"2025-06-09t04:40:00+05:30", 1749424200, 0, 19800},
      {"2024-02-29 12:00:00Z", 1709208000, 0, 0},
      {"0001-01-01T00:00:00Z", -62135596800, 0, 0},
      {"2016-12-31T23:59:60.5Z", 1483228799, 500000000, 0},  // leap second
  };
  for (const auto& c : cases) {
    auto got = dt::parse_rfc3339(c.text);
    // ASSERT ends the test here, so an empty result is never dereferenced below.
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->unix_seconds, c.secs) << c.text;
    EXPECT_EQ(got->nanos, c.nanos) << c.text;
    EXPECT_EQ(got->offset_seconds, c.offset) << c.text;
  }
}

TEST(DateTime, RefusesMalformedText) {
  // Most entries break a single rule, such as a missing offset, 29 February in a common year, a
  // point without digits or surrounding spaces. Second 61 is refused although 60 parses.
  for (const char* bad : {"", "2025-06-08", "2025-06-08T23:10:00", "2025-06-08T23:10Z", "2025-13-01T00:00:00Z",
                          "2025-02-29T00:00:00Z", "2025-06-08T24:00:00Z", "2025-06-08T23:10:61Z",
                          "2025-06-08T23:10:00.Z", "2025-06-08T23:10:00+0500", "2025-06-08T23:10:00Z ",
                          " 2025-06-08T23:10:00Z", "25-06-08T23:10:00Z"}) {
    EXPECT_FALSE(dt::parse_rfc3339(bad).has_value()) << bad;
  }
}

TEST(DateTime, FormatsUtcWithShortestFraction) {
  const std::int64_t t = 1749424200;
  EXPECT_EQ(*dt::format_utc(t, 0), "2025-06-08T23:10:00Z");
  EXPECT_EQ(*dt::format_utc(t, 500000000), "2025-06-08T23:10:00.5Z");
  EXPECT_EQ(*dt::format_utc(t, 120000000), "2025-06-08T23:10:00.12Z");
  EXPECT_EQ(*dt::format_utc(t, 1), "2025-06-08T23:10:00.000000001Z");
  EXPECT_EQ(*dt::format_utc(t, 123456789), "2025-06-08T23:10:00.123456789Z");
  // This is the first second of year 0, the lowest accepted value; one second less is refused
  // below. At the other end 253402300799 is the last second of year 9999.
  EXPECT_EQ(*dt::format_utc(-62167219200, 0), "0000-01-01T00:00:00Z");
  EXPECT_FALSE(dt::format_utc(253402300800, 0).ok());   // year 10000
  EXPECT_FALSE(dt::format_utc(-62167219201, 0).ok());   // year -1
}

TEST(DateTime, KeepsOwnOffsetForCivilFields) {
  auto d = dt::parse_rfc3339("2025-12-31T23:30:00-05:00");
  ASSERT_TRUE(d);
  // The civil fields use the stored offset, so the date stays 31 December although it is already 1
  // January in UTC.
  const dt::CivilTime c = dt::to_civil(*d);
  EXPECT_EQ(c.year, 2025);
  EXPECT_EQ(c.month, 12u);
  EXPECT_EQ(c.day, 31u);
  EXPECT_EQ(*dt::format_rfc3339(*d), "2025-12-31T23:30:00-05:00");
  const dt::DateTime now = dt::now_utc();
  EXPECT_GT(now.unix_seconds, 1700000000);
  EXPECT_LT(now.nanos, 1000000000u);
}
