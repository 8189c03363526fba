/*
 * Covers the time texts kept on an issue: writing them from seconds and nanoseconds, showing them
 * as a short date, and bringing the recorded, started and closed times in line with the issue's
 * status. The sync takes the current time as a text argument, so the tests can pass fixed values.
 * Changing a status does not touch the times; that is left to the next sync.
 */
#include "src/model/model_time.hpp"

#include <gtest/gtest.h>

#include "base/src/datetime.hpp"

namespace mtime = olvet::model::model_time;
namespace mt = olvet::model::model_types;

// Trailing zeros of the fraction are dropped, so 120000000 nanoseconds give ".12" and 0 gives no
// fraction at all. The last two rows lie one second outside years 0 to 9999 and fall back to the
// epoch text.
TEST(RecordedAt, FormatsFractionsAndFallback) {
  constexpr std::int64_t t = 1749424200;  // 2025-06-08T23:10:00Z
  struct Case {
    std::int64_t secs;
    std::uint32_t nanos;
    const char* text;
  } cases[] = {
      {t, 0, "2025-06-08T23:10:00Z"},
      {t, 1, "2025-06-08T23:10:00.000000001Z"},
      {t, 500000000, "2025-06-08T23:10:00.5Z"},
      {t, 120000000, "2025-06-08T23:10:00.12Z"},
      {t, 123456789, "2025-06-08T23:10:00.123456789Z"},
      {0, 0, "1970-01-01T00:00:00Z"},
      {253402300800, 0, "1970-01-01T00:00:00Z"},   // year 10000
      {-62167219201, 0, "1970-01-01T00:00:00Z"},   // year -1
  };
  for (const auto& c : cases) EXPECT_EQ(mtime::recorded_at_from(c.secs, c.nanos), c.text) << c.secs << "." << c.nanos;
}

TEST(RecordedAt, CurrentTimeIsUtcRfc3339) {
  const std::string now = mtime::current_recorded_at();
  ASSERT_FALSE(now.empty());
  EXPECT_EQ(now.back(), 'Z');
  auto parsed = base::datetime::parse_rfc3339(now);
  ASSERT_TRUE(parsed.has_value()) << now;
  EXPECT_EQ(parsed->offset_seconds, 0);
  // The bound lies far above zero, so the epoch text used as a fallback cannot pass for the
  // current time.
  EXPECT_GT(parsed->unix_seconds, 1700000000);
}

// The date is taken as written and not converted to UTC: 23:30 on Dec 31 at -05:00 is already Jan
// 1 in UTC, yet the label says Dec 31. A text without a time of day, or one that cannot be parsed,
// gives "unknown".
TEST(RecordedLabel, ShowsTheDateInItsOwnOffset) {
  struct Case {
    std::optional<std::string> text;
    const char* label;
  } cases[] = {
      {std::nullopt, "unknown"},
      {"", "unknown"},
      {"2025-06-08", "unknown"},
      {"not a time", "unknown"},
      {"2025-06-08T23:10:00Z", "Jun 8, 2025"},
      {"  2025-06-08T23:10:00Z \n", "Jun 8, 2025"},
      {"2025-12-31T23:30:00-05:00", "Dec 31, 2025"},
      {"2026-01-01T01:00:00+05:00", "Jan 1, 2026"},
      {"2024-02-29T12:00:00.123456789Z", "Feb 29, 2024"},
      {"0999-10-05T00:00:00Z", "Oct 5, 999"},
      {"2016-12-31T23:59:60Z", "Dec 31, 2016"},  // leap second
  };
  for (const auto& c : cases) EXPECT_EQ(mtime::issue_recorded_label(c.text), c.label) << c.text.value_or("<none>");
}

// A blank recorded time is filled. Active needs a start and drops the close; Backlog drops the
// close but keeps a start it has; Done and Declined fill a blank close and leave a missing start
// alone. Text that is not blank is kept without being parsed, so "soon" survives as a close time.
TEST(SyncTimestamps, FollowsTheStatus) {
  const std::string now = "2025-06-08T23:10:00.5Z";
  using O = std::optional<std::string>;
  struct Case {
    const char* name;
    mt::Status status;
    O recorded, started, closed;
    bool changed;
    O want_recorded, want_started, want_closed;
  } cases[] = {
      {"new active", mt::Status::Active, {}, {}, {}, true, now, now, {}},
      {"active settled", mt::Status::Active, "r", "s", {}, false, "r", "s", {}},
      {"active reopened", mt::Status::Active, "r", "s", "c", true, "r", "s", {}},
      {"active blank start", mt::Status::Active, "r", " ", {}, true, "r", now, {}},
      {"backlog blank close", mt::Status::Backlog, "r", {}, "  ", true, "r", {}, {}},
      {"backlog settled", mt::Status::Backlog, "r", {}, {}, false, "r", {}, {}},
      {"backlog keeps start", mt::Status::Backlog, "r", "s", "c", true, "r", "s", {}},
      {"done no start", mt::Status::Done, "r", {}, {}, true, "r", {}, now},
      {"done settled", mt::Status::Done, "r", "s", "c", false, "r", "s", "c"},
      {"declined blank close", mt::Status::Declined, "r", {}, "", true, "r", {}, now},
      {"blank recorded", mt::Status::Done, "\t", {}, "c", true, now, {}, "c"},
      {"odd text kept", mt::Status::Done, "yesterday", {}, "soon", false, "yesterday", {}, "soon"},
  };
  for (const auto& c : cases) {
    mt::Issue issue;
    issue.status = c.status;
    issue.recorded_at = c.recorded;
    issue.started_at = c.started;
    issue.closed_at = c.closed;
    EXPECT_EQ(mtime::sync_issue_timestamps(issue, now), c.changed) << c.name;
    EXPECT_EQ(issue.recorded_at, c.want_recorded) << c.name;
    EXPECT_EQ(issue.started_at, c.want_started) << c.name;
    EXPECT_EQ(issue.closed_at, c.want_closed) << c.name;
    // The different time text would show up in the issue if a settled field were written again.
    EXPECT_FALSE(mtime::sync_issue_timestamps(issue, "later")) << c.name << ": a second sync changes nothing";
  }
}

// Declining sets the status but leaves closed_at empty; the sync then sees a Declined issue
// without a close time and fills it.
TEST(SyncTimestamps, RetiredIssueGetsCloseTimeOnlyAtSync) {
  mt::Issue issue;
  issue.id = "ISS-01";
  issue.recorded_at = "r";
  issue.started_at = "s";
  ASSERT_TRUE(issue.decline("gone").ok());
  EXPECT_EQ(issue.closed_at, std::nullopt);
  EXPECT_TRUE(mtime::sync_issue_timestamps(issue, "now"));
  EXPECT_EQ(issue.closed_at, "now");
}
