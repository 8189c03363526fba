#pragma once
// The plan rail: one plan as a track of at most seven step nodes that the wheel scrolls,
// a plan menu, "Set active", a done/total figure and four counters; its data, the
// stepping rule of its track and the one-line summary of a plan's next step.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::plan_rail {

using ui::Callback;
using ui::Cx;
using ui::Node;

// Indexes the node's class: "pnode done", "pnode retired", "pnode active", "pnode open",
// "pnode blocked".
enum class V3PlanNodeState : std::uint8_t { Done = 0, Retired = 1, Active = 2, Open = 3, Blocked = 4 };

struct V3PlanNode {
  std::string id;
  std::optional<std::string> owner_initials;
  V3PlanNodeState state = V3PlanNodeState::Open;

  friend bool operator==(const V3PlanNode&, const V3PlanNode&) = default;
};

struct V3PlanOption {
  std::string id;  // empty for the default plan
  std::string name;
  bool complete = false;

  friend bool operator==(const V3PlanOption&, const V3PlanOption&) = default;
};

struct V3PlanData {
  std::vector<V3PlanNode> nodes;  // finished nodes first
  std::string plan_name;
  std::string plan_id;         // empty for the default plan
  std::string active_plan_id;  // empty for the default plan
  std::vector<V3PlanOption> options;
  std::optional<std::string> next_ref;
  std::optional<std::string> next_title;
  std::optional<std::string> next_summary;
  std::uint64_t done_nodes = 0;
  std::uint64_t active_nodes = 0;
  std::uint64_t blocked_nodes = 0;
  std::uint64_t open_nodes = 0;
  std::uint64_t total_nodes = 0;  // the four counts above, retired nodes left out

  friend bool operator==(const V3PlanData&, const V3PlanData&) = default;
};

inline constexpr std::size_t kVisibleNodes = 7;
inline constexpr double kWheelStep = 120.0;
inline constexpr std::int64_t kFastStepMs = 90;
inline constexpr std::int64_t kQuickStepMs = 240;
inline constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();

// The class word of a node's state.
std::string_view node_class(V3PlanNodeState state);

// The start that shows the focus node (the first Active one, else the first unfinished,
// else the last) in the fourth slot where the track allows.
std::size_t initial_window_start(const std::vector<V3PlanNode>& nodes);
// The largest start: the node count less seven, or 0.
std::size_t max_window_start(std::size_t node_count);

// The track's scroll state, one signal each.
struct RailSteps {
  Signal<std::size_t> window_start;
  Signal<std::uint8_t> step_speed;
  Signal<std::size_t> entering_slot;
  Signal<std::uint64_t> step_pulse;
  Signal<std::optional<std::int64_t>> last_step_at;  // monotonic milliseconds
};

// One step forward (direction > 0) or back (< 0) taken at `at_ms` (monotonic milliseconds;
// a time before the last step's, as after the page was loaded anew, counts as slow); at
// either end nothing changes at all.
void rail_step(int direction, const RailSteps& steps, std::size_t max_start, std::size_t visible_count,
               std::int64_t at_ms);

// The "concrete change" of an issue description, else its first plain line.
std::optional<std::string> plan_next_summary(std::string_view description);

struct PlanRailProps {
  V3PlanData data;
  Callback<std::string> on_pick;
  Callback<std::string> on_activate;
  Callback<std::string> on_open;

  friend bool operator==(const PlanRailProps&, const PlanRailProps&) = default;
};

Node PlanRail(Cx& cx, const PlanRailProps& props);

}  // namespace olvet::ui::home::plan_rail
