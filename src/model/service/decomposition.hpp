#pragma once
// Breaking an issue into children: new children created under a parent, or existing
// issues linked under it without closing a cycle of decomposed_from links.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/model/service/creation.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::plan {
struct NamedPlan;
}

namespace olvet::model::service {

struct ChildSpec {
  NewIssueInput input;
  std::vector<std::string> decision_refs;
  std::vector<std::string> depends_on;
};

struct DecomposeOutcome {
  std::string parent_id;
  std::vector<CreateOutcome> children;  // in creation order
  std::optional<std::string> inherited_plan_id;

  friend bool operator==(const DecomposeOutcome&, const DecomposeOutcome&) = default;
};

struct LinkDecompositionOutcome {
  std::string parent_id;
  std::vector<std::string> linked;  // distinct, in byte order

  friend bool operator==(const LinkDecompositionOutcome&, const LinkDecompositionOutcome&) = default;
};

// {"parent_id", "inherited_plan_id" (null when absent), "children"}.
void to_json(nlohmann::ordered_json& out, const DecomposeOutcome& outcome);
// {"parent_id", "linked"}.
void to_json(nlohmann::ordered_json& out, const LinkDecompositionOutcome& outcome);

// Creates the children in order under the parent and names the first plan holding the
// parent. When a child fails, the issues are put back as they were before the first one.
base::Result<DecomposeOutcome> decompose(workspace::Workspace& ws, const std::vector<plan::NamedPlan>& plans,
                                         std::string_view parent_id, std::vector<ChildSpec> children);

// Links existing issues under the parent; changes nothing unless every child passes.
base::Result<LinkDecompositionOutcome> link_decomposition(std::vector<model_types::Issue>& issues,
                                                          std::string_view parent_id,
                                                          const std::vector<std::string>& child_ids);

}  // namespace olvet::model::service
