#pragma once
// The plan rail's data: one plan as a track of step nodes, the plan menu and the counts
// of the nodes by state. Records only; the rail and its builder come with the roadmap.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace olvet::ui::home::plan_rail {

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

}  // namespace olvet::ui::home::plan_rail
