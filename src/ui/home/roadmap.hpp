#pragma once
// The roadmap's data: the named plans as live and completed rows with their progress,
// and the project's version texts and release history. Records only; the builder and
// the filters come with the roadmap view.

#include <cstdint>
#include <string>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::ui::home::roadmap {

struct V3RoadmapPlanRow {
  std::string id;
  std::string name;
  std::vector<std::string> issue_ids;  // local entries in plan order
  std::uint64_t done = 0;
  std::uint64_t retired = 0;
  std::uint64_t total = 0;  // every entry, other projects' included

  friend bool operator==(const V3RoadmapPlanRow&, const V3RoadmapPlanRow&) = default;
};

struct V3RoadmapData {
  std::vector<V3RoadmapPlanRow> live;
  std::vector<V3RoadmapPlanRow> completed;  // most recently closed first
  std::string current_version;
  std::string version_source;
  std::vector<model::model_types::VersionHistoryEntry> version_history;  // stored order

  friend bool operator==(const V3RoadmapData&, const V3RoadmapData&) = default;
};

}  // namespace olvet::ui::home::roadmap
