#pragma once
// Results of the Workspace's single-record saves (declared with the Workspace).

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"

namespace olvet::model::workspace::single_record {

struct IssuesWithPlans {
  std::vector<model_types::Issue> issues;
  plan::AllPlans plans;
};

struct CheckedPersistOutcome {
  struct Saved {
    std::vector<model_types::Issue> issues;
  };
  // Nothing was written: the stored issue differs from the caller's starting version.
  struct Conflict {
    model_types::Issue stored;
    std::string id;
    // Names of the compared fields that differ, in comparison order; empty when only
    // other fields (timestamps, say) differ.
    std::vector<std::string> changed_fields;
    std::optional<std::string> stored_owner_id;
  };
  std::variant<Saved, Conflict> outcome;
};

// "title", "status", ... "source_file": the fields in which the two issues differ.
std::vector<std::string> changed_issue_fields(const model_types::Issue& expected, const model_types::Issue& stored);

}  // namespace olvet::model::workspace::single_record
