#pragma once
// The plan home every new issue declares: an existing named plan or one to create for it.
// The default plan is no home; the word backlog is a status.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/plan.hpp"

namespace olvet::model::new_plan {

struct NewPlanTarget {
  // An existing named plan, by id or by name, as typed (trimmed).
  struct Existing {
    std::string target;
    friend bool operator==(const Existing&, const Existing&) = default;
  };
  // A plan to create, by name (trimmed, quotes removed).
  struct New {
    std::string name;
    friend bool operator==(const New&, const New&) = default;
  };
  std::variant<Existing, New> kind;

  friend bool operator==(const NewPlanTarget&, const NewPlanTarget&) = default;
};

// The target, or a complete error text that starts with "Error: ".
base::Result<NewPlanTarget> resolve_new_plan_target(const plan::AllPlans& plans, const std::optional<std::string>& text);
// Adds local/<issue_id> to the declared plan in memory; the caller saves.
base::Status enroll_issue_in_declared_plan(plan::AllPlans& plans, NewPlanTarget target, std::string_view issue_id);
std::string plan_target_error(const std::vector<plan::NamedPlan>& named, const std::optional<std::string>& offending);
std::string existing_plan_list(const std::vector<plan::NamedPlan>& named);

}  // namespace olvet::model::new_plan
