/*
 * Fixes the figures of a summary panel: closings in the current and the previous time window,
 * their change in percent, and a 42-day chart with release ticks. The current time is passed in as
 * text, so fixed dates suffice and no clock is read. Two ways of reading time meet here and must
 * not be mixed: windows and landing counts compare instants, while the chart uses the calendar
 * date as written in the time's own offset. Plan and roadmap figures are copied or counted without
 * regard to time.
 */
#include "src/ui/home/hero.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/model/model_time.hpp"

namespace {

namespace hero = olvet::ui::home::hero;
namespace mt = olvet::model::model_types;
using olvet::ui::home::plan_rail::V3PlanData;
using olvet::ui::home::roadmap::V3RoadmapData;

constexpr const char* kNow = "2024-03-20T12:00:00Z";

// All issues made here share the id "X", so counts must go by issue and not by distinct id.
mt::Issue closed(std::optional<std::string> at, mt::Status status = mt::Status::Done) {
  mt::Issue i;
  i.id = "X";
  i.status = status;
  i.closed_at = std::move(at);
  return i;
}

// The instant `seconds` before kNow.
std::string before_now(std::int64_t seconds) {
  // The fixed time is readable, so the result is used without a check. A negative argument gives a
  // time after kNow.
  const auto now = base::datetime::parse_rfc3339(kNow);
  return olvet::model::model_time::recorded_at_from(now->unix_seconds - seconds, 0);
}

constexpr std::int64_t kDay = 86400;

TEST(HeroStats, WindowsCompareInstants) {
  // With 7 days, the current window starts exactly 7 days back and has no upper end, so future
  // closings count in it; the previous one runs from 14 days back up to that start. The change is
  // relative to the previous count and cut toward zero: 3 against 4 gives -25, 5 against 3 gives
  // 66. With no previous closings there is no percentage.
  struct Case {
    const char* name;
    std::vector<std::string> closings;
    std::uint64_t completed;
    std::optional<std::int64_t> change;
  } cases[] = {
      {"nothing closed", {}, 0, std::nullopt},
      {"exactly 7 days ago counts now, not before", {before_now(7 * kDay)}, 1, std::nullopt},
      {"exactly 14 days ago counts before", {before_now(14 * kDay)}, 0, -100},
      {"just past 14 days counts nowhere", {before_now(14 * kDay + 1)}, 0, std::nullopt},
      {"3 against 4", {before_now(1), before_now(kDay), before_now(2 * kDay), before_now(8 * kDay),
                       before_now(9 * kDay), before_now(10 * kDay), before_now(13 * kDay)}, 3, -25},
      {"5 against 3", {before_now(0), before_now(1), before_now(2), before_now(3), before_now(4),
                       before_now(8 * kDay), before_now(9 * kDay), before_now(10 * kDay)}, 5, 66},
      {"in the future counts now", {before_now(-kDay)}, 1, std::nullopt},
      {"offsets read as instants", {"2024-03-13T07:00:00-05:00"}, 1, std::nullopt},  // = 12:00Z, 7 days
  };
  for (const Case& c : cases) {
    std::vector<mt::Issue> issues;
    for (const auto& at : c.closings) issues.push_back(closed(at));
    // An issue that is still open and one with an unreadable close time go into each case, to show
    // that neither shifts a count.
    issues.push_back(closed(std::nullopt));
    issues.push_back(closed("not a time"));
    const auto stats = hero::build_hero_stats(issues, {}, {}, kNow, 7);
    EXPECT_EQ(stats.completed, c.completed) << c.name;
    EXPECT_EQ(stats.change_pct, c.change) << c.name;
    EXPECT_EQ(stats.window_days, 7);
  }
}

TEST(HeroStats, CopiesPlanAndRoadmapAndCountsDoneIssues) {
  V3PlanData plan;
  plan.plan_name = "Launch";
  plan.plan_id = "plan-a-1";
  plan.active_plan_id = "plan-a-1";
  plan.done_nodes = 2;
  plan.total_nodes = 5;
  V3RoadmapData roadmap;
  roadmap.current_version = "1.2.0";
  // Just the lengths of these lists matter, so empty entries will do.
  roadmap.live.resize(3);
  roadmap.completed.resize(1);
  // A Declined issue closed recently counts as completed and in the chart, not as done.
  const std::vector<mt::Issue> issues = {closed(before_now(kDay), mt::Status::Declined), closed(std::nullopt),
                                         closed(before_now(30 * kDay), mt::Status::Done)};
  auto stats = hero::build_hero_stats(issues, plan, roadmap, kNow, 7);
  EXPECT_EQ(stats.plan_name, "Launch");
  EXPECT_TRUE(stats.viewing_active_plan);
  EXPECT_EQ(stats.plan_done, 2u);
  EXPECT_EQ(stats.plan_total, 5u);
  EXPECT_EQ(stats.current_version, "1.2.0");
  EXPECT_EQ(stats.live_plans, 3u);
  EXPECT_EQ(stats.finished_plans, 1u);
  // Counts by status alone: the Done issue without a close time is included, the Declined one is
  // not. The completed figure works the other way round and looks at close times, whatever the
  // status.
  EXPECT_EQ(stats.done_issues, 2u);
  EXPECT_EQ(stats.completed, 1u);
  ASSERT_EQ(stats.chart.days.size(), 42u);
  // Day 41 is 20 March, so yesterday's closing falls on day 40 and the one from 30 days back, 19
  // February, on day 11.
  EXPECT_EQ(stats.chart.days[40].count, 1u);
  EXPECT_EQ(stats.chart.days[11].count, 1u);
  EXPECT_DOUBLE_EQ(stats.chart.mean, 2.0 / 42.0);

  // The flag compares the shown plan's id with the active one, so changing either clears it.
  plan.active_plan_id = "plan-b-2";
  EXPECT_FALSE(hero::build_hero_stats(issues, plan, roadmap, kNow, 7).viewing_active_plan);

  // An unreadable now keeps the copies and counts nothing of time.
  stats = hero::build_hero_stats(issues, plan, roadmap, " soon ", 7);
  EXPECT_EQ(stats.done_issues, 2u);
  EXPECT_EQ(stats.plan_name, "Launch");
  EXPECT_EQ(stats.completed, 0u);
  EXPECT_EQ(stats.change_pct, std::nullopt);
  EXPECT_EQ(stats.chart, hero::HeroChartData{});
}

TEST(HeroChart, CalendarDaysInTheirOwnOffset) {
  const char* now = "2024-03-20T10:00:00+02:00";  // day 41 is 20 March, day 0 is 8 February
  const std::vector<mt::Issue> issues = {
      closed("2024-03-01T23:30:00-05:00"),  // 2 March in UTC, 1 March where written: day 22
      closed("2024-03-20T23:59:00-11:00"),  // today where written
      closed("2024-02-08T00:00:00+14:00"),  // the first day
      closed("2024-02-07T23:59:59Z"),       // before the chart
      closed("2024-03-21T00:00:00+09:00"),  // after today
      closed(" 2024-03-01T08:00:00Z\n"),
  };
  const auto chart = hero::build_chart_data(issues, {}, now);
  ASSERT_EQ(chart.days.size(), 42u);
  std::vector<std::uint64_t> counts;
  for (const auto& d : chart.days) counts.push_back(d.count);
  // Day 22 is 1 March because 2024 has a 29 February. It gets two closings, one of them stored
  // with white space around it. The day before the chart and the day after today are left out,
  // though 21 March 00:00+09:00 is still 20 March in UTC.
  std::vector<std::uint64_t> expected(42, 0);
  expected[0] = 1;
  expected[22] = 2;
  expected[41] = 1;
  EXPECT_EQ(counts, expected);
  EXPECT_DOUBLE_EQ(chart.mean, 4.0 / 42.0);
  for (const auto& d : chart.days) EXPECT_FALSE(d.since_release);
  EXPECT_TRUE(chart.releases.empty());

  EXPECT_TRUE(hero::build_chart_data(issues, {}, "").days.empty());
}

TEST(HeroChart, ReleaseTicksByDayWithTheLastThreeRecent) {
  // Day 0 is 8 February 2024.
  auto entry = [](std::string version, std::string at) { return mt::VersionHistoryEntry{version, "", "", "", at}; };
  // Out of order on purpose. Ticks are sorted by day; within one day the clock time does not
  // count, so A at 09:00 stays ahead of B at 01:00. Entries before day 0 or with an unreadable
  // time get no tick.
  const std::vector<mt::VersionHistoryEntry> history = {
      entry("v30", "2024-03-09T09:00:00Z"), entry("A", "2024-02-18T09:00:00Z"), entry("v3", "2024-02-11T09:00:00Z"),
      entry("B", "2024-02-18T01:00:00Z"),   entry("v20", "2024-02-28T09:00:00Z"), entry("old", "2023-01-01T00:00:00Z"),
      entry("bad", "yesterday"),
  };
  const auto chart = hero::build_chart_data({}, history, "2024-03-20T10:00:00Z");
  std::vector<std::string> ticks;
  for (const auto& t : chart.releases) ticks.push_back(t.label + "@" + std::to_string(t.day) + (t.recent ? "*" : ""));
  EXPECT_EQ(ticks, (std::vector<std::string>{"v3@3", "A@10", "B@10*", "v20@20*", "v30@30*"}));
  // Days count as since the release from the day of the last tick onward, that day included: v30
  // falls on day 30.
  for (std::size_t i = 0; i < 42; ++i) EXPECT_EQ(chart.days[i].since_release, i >= 30) << i;

  const auto few = hero::build_chart_data({}, {entry("one", "2024-03-01T00:00:00Z")}, "2024-03-20T10:00:00Z");
  // With fewer than three ticks, all of them are recent.
  ASSERT_EQ(few.releases.size(), 1u);
  EXPECT_TRUE(few.releases[0].recent);
}

TEST(HeroStats, LandedSinceWithAndWithoutUntil) {
  // The first issue is Active yet has a close time, and it is counted: status plays no part here.
  const std::vector<mt::Issue> issues = {closed("2024-01-01T00:00:00Z", mt::Status::Active),
                                         closed("2024-01-02T00:00:00Z"), closed("2024-01-03T00:00:00.5Z")};
  // Dereferences the parse result at once, so it must be given readable times.
  const auto at = [](const char* t) { return *base::datetime::parse_rfc3339(t); };
  // The start is included and the end excluded, down to fractions of a second: an end equal to the
  // third closing leaves 2, and a start a tenth of a second after it leaves 0.
  EXPECT_EQ(hero::landed_since(issues, at("2024-01-01T00:00:00Z"), std::nullopt), 3u);
  EXPECT_EQ(hero::landed_since(issues, at("2024-01-01T00:00:00Z"), at("2024-01-03T00:00:00.5Z")), 2u);
  EXPECT_EQ(hero::landed_since(issues, at("2024-01-03T00:00:00.6Z"), std::nullopt), 0u);
}

}  // namespace
