#pragma once
// What a whole-store save will do to the disk, decided and checked before anything is
// written. Inside the record layer only.

#include <filesystem>
#include <memory>
#include <type_traits>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/project_store/shard.hpp"

namespace olvet::model::project_store::shard::detail {

// What one kind's save does to the disk.
template <class R>
struct KindPlan {
  std::vector<const R*> writes;
  std::vector<std::filesystem::path> removals;
  std::vector<std::unique_ptr<R>> merged;  // records written in place of the current ones
};

struct StorePlan {
  KindPlan<issue_types::IssueRecord> issues;
  KindPlan<decision_types::DecisionRecord> decisions;
  KindPlan<milestone_types::MilestoneRecord> milestones;
  KindPlan<milestone_types::EpicRecord> epics;
  KindPlan<people_types::PersonRecord> people;

  template <class R>
  KindPlan<R>& of() {
    if constexpr (std::is_same_v<R, issue_types::IssueRecord>) return issues;
    if constexpr (std::is_same_v<R, decision_types::DecisionRecord>) return decisions;
    if constexpr (std::is_same_v<R, milestone_types::MilestoneRecord>) return milestones;
    if constexpr (std::is_same_v<R, milestone_types::EpicRecord>) return epics;
    if constexpr (std::is_same_v<R, people_types::PersonRecord>) return people;
  }
};

// The writes and removals of every kind. With a baseline, every file they touch is
// checked against it: a file another writer changed since the load refuses the whole
// save, one that already holds the new record needs no write. The plan points into
// `current`.
base::Result<StorePlan> plan_store(const std::filesystem::path& store_dir, const types::ProjectStore* baseline,
                                   const types::ProjectStore& current);

}  // namespace olvet::model::project_store::shard::detail

namespace olvet::model::project_store::shard {

using detail::KindPlan;

}  // namespace olvet::model::project_store::shard
