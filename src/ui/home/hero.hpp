#pragma once
// The hero band: where the work stands in one sentence, the task in focus or next in the
// plan, and the tasks completed recently with a 42-day chart; and the rail switcher's
// three tiles that choose the rail's panel.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/datetime.hpp"
#include "src/model/model_types.hpp"
#include "src/ui/home/mod_types.hpp"
#include "src/ui/home/plan_rail.hpp"
#include "src/ui/home/roadmap.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::hero {

using mod::LeftPanelMode;
using mod::V3HeroState;
using ui::Callback;
using ui::Cx;
using ui::Node;

inline constexpr std::size_t kChartDays = 42;

struct HeroChartDay {
  std::uint64_t count = 0;
  bool since_release = false;

  friend bool operator==(const HeroChartDay&, const HeroChartDay&) = default;
};

struct HeroReleaseTick {
  std::string label;
  std::uint64_t day = 0;  // index into the days
  bool recent = false;

  friend bool operator==(const HeroReleaseTick&, const HeroReleaseTick&) = default;
};

struct HeroChartData {
  std::vector<HeroChartDay> days;  // 42, oldest first; none when the time is unreadable
  std::vector<HeroReleaseTick> releases;  // by day
  double mean = 0.0;

  friend bool operator==(const HeroChartData&, const HeroChartData&) = default;
};

struct V3HeroStats {
  std::optional<std::int64_t> change_pct;
  std::string plan_name;
  std::string current_version;
  HeroChartData chart;
  std::uint64_t completed = 0;
  std::int64_t window_days = 0;
  std::uint64_t plan_done = 0;
  std::uint64_t plan_total = 0;
  std::uint64_t live_plans = 0;
  std::uint64_t finished_plans = 0;
  std::uint64_t done_issues = 0;
  bool viewing_active_plan = false;

  friend bool operator==(const V3HeroStats&, const V3HeroStats&) = default;
};

// Reads every closing time once per call; never fails (an unreadable `now` gives no chart
// and no counts of closings).
V3HeroStats build_hero_stats(const std::vector<model::model_types::Issue>& issues, const plan_rail::V3PlanData& plan,
                             const roadmap::V3RoadmapData& roadmap, std::string_view now, std::int64_t window_days);

// Issues of any status closed at or after `since` and, with `until`, before it.
std::uint64_t landed_since(const std::vector<model::model_types::Issue>& issues, const base::datetime::DateTime& since,
                           const std::optional<base::datetime::DateTime>& until);

// Closings per calendar day (in each time's own offset) of the 42 days ending today.
HeroChartData build_chart_data(const std::vector<model::model_types::Issue>& issues,
                               const std::vector<model::model_types::VersionHistoryEntry>& history, std::string_view now);

struct HeroProps {
  V3HeroState hero_state = V3HeroState::Calm;
  V3HeroStats stats;
  std::optional<std::string> next_id;
  std::optional<std::string> next_title;
  std::optional<std::string> focus_id;
  std::optional<std::string> focus_title;
  Callback<std::string> on_open;
  Callback<> on_plan;

  friend bool operator==(const HeroProps&, const HeroProps&) = default;
};

Node Hero(Cx& cx, const HeroProps& props);

struct RailSwitcherProps {
  std::optional<std::string> plan_label;
  std::string backup_label;
  // The "People" tile's value: how many of the project's own issues are Active.
  std::uint64_t active_count = 0;
  LeftPanelMode mode = LeftPanelMode::Plan;
  Callback<LeftPanelMode> on_select;

  friend bool operator==(const RailSwitcherProps&, const RailSwitcherProps&) = default;
};

Node RailSwitcher(Cx& cx, const RailSwitcherProps& props);

}  // namespace olvet::ui::home::hero
