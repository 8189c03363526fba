/*
 * Applies a partial edit to one issue, where a field absent from the patch stays as it was.
 * update_issue_by_id is the checked way in: it validates the patch into a normalised copy, finds
 * the issue, demotes the other Active ones if needed, and hands over to apply_issue_patch, which
 * reports no errors. Alongside this, an issue may carry shape facts among its extra fields and a
 * "routine" label; both are dropped when a patch changes the description, files or decision refs
 * they stood beside.
 */
#include "src/model/service/update.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/model_cross_refs.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/model_time.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/service/validation.hpp"
#include "src/model/workspace/workspace_store/issue_mapping.hpp"
#include "src/model/workspace/workspace_support.hpp"

namespace olvet::model::service {

namespace mapping = workspace::workspace_store::issue_mapping;
namespace cv = contract_validation;
using model_types::Issue;
using model_types::Status;

namespace {

constexpr std::string_view kRoutineLabel = "routine";
// Both the test for shape facts and their removal go through this list, so a key left out of it
// would be neither noticed nor cleared.
constexpr std::array<std::string_view, 4> kShapeKeys = {mapping::kShapeExecution, mapping::kShapeScope,
                                                        mapping::kShapeAcceptance, mapping::kShapeRisk};

bool is_shape_key(std::string_view key) {
  return std::find(kShapeKeys.begin(), kShapeKeys.end(), key) != kShapeKeys.end();
}

bool has_routine_label(const Issue& issue) {
  return std::find(issue.labels.begin(), issue.labels.end(), kRoutineLabel) != issue.labels.end();
}

void drop_routine_labels(std::vector<std::string>& labels) { std::erase(labels, kRoutineLabel); }

// A ":" after the first character makes a cross-project reference; anything else must be
// a local issue id.
base::Status check_issue_refs(const std::optional<std::vector<std::string>>& refs) {
  // An absent list is a field the patch leaves alone. An empty list passes as well, which lets a
  // patch clear the references.
  if (!refs) return base::ok();
  for (const auto& ref : *refs) {
    // For an empty reference the search from position 1 finds nothing, so it is judged as a local
    // id.
    if (ref.find(':', 1) != std::string::npos) {
      if (auto checked = model_cross_refs::validate_cross_project_ref(ref); !checked.ok()) return checked.error();
    } else if (!model_ids::is_valid_issue_id(ref)) {
      return base::error(fmt::format("Malformed issue reference '{}'", ref));
    }
  }
  return base::ok();
}

base::Status check_decision_refs(const std::optional<std::vector<std::string>>& refs) {
  if (!refs) return base::ok();
  for (const auto& ref : *refs) {
    const auto parsed = model_ids::parse_categorical_issue_id(ref);
    // A well-formed id of another kind, such as ISS-4, is refused too.
    if (!parsed || parsed->first != "DEC") return base::error(fmt::format("Invalid decision ref '{}'", ref));
  }
  return base::ok();
}

}  // namespace

// The kept issue is not made Active here; that is left to the caller.
void demote_other_active(std::vector<Issue>& issues, std::string_view keep_id) {
  for (auto& issue : issues) {
    if (issue.status == Status::Active && issue.id != keep_id) issue.status = Status::Backlog;
  }
}

bool issue_shape_is_routine(const std::vector<model_types::ExtraFieldPair>& extra_fields) {
  return mapping::shape_from_extra_fields(extra_fields).is_routine();
}

void clear_issue_shape_facts(std::vector<model_types::ExtraFieldPair>& extra_fields) {
  std::erase_if(extra_fields, [](const auto& field) { return is_shape_key(field.first); });
}

// Compares the patch with the issue's current values, so it must be asked before the patch is
// applied. Sending a value the issue already has does not count as a change.
bool patch_invalidates_shape(const Issue& issue, const IssuePatch& patch) {
  if (!has_routine_label(issue)) return false;
  const bool has_facts = std::any_of(issue.extra_fields.begin(), issue.extra_fields.end(),
                                     [](const auto& field) { return is_shape_key(field.first); });
  if (!has_facts) return false;
  // The description is trimmed first because it is stored trimmed; otherwise a stray trailing
  // newline would count as an edit. Decision refs are compared in order, so merely reordering them
  // does count.
  return (patch.description && base::unicode::trim_view(*patch.description) != issue.description) ||
         (patch.files && *patch.files != issue.files) ||
         (patch.decision_refs && *patch.decision_refs != issue.decision_refs);
}

void apply_issue_patch(Issue& issue, const IssuePatch& patch) {
  // Both answers are settled before any field is written, since the writes below would erase the
  // differences they depend on.
  const bool invalidated = patch_invalidates_shape(issue, patch);
  const bool routine_survives =
      has_routine_label(issue) && !invalidated && issue_shape_is_routine(issue.extra_fields);
  if (invalidated) {
    clear_issue_shape_facts(issue.extra_fields);
    drop_routine_labels(issue.labels);
  }
  if (patch.title) issue.title = base::unicode::trim(*patch.title);
  if (patch.status) issue.status = *patch.status;
  if (patch.labels) {
    // A patch can neither add nor remove the routine label through its list. Labels "bug" on a
    // surviving routine issue give "bug", "routine"; labels "bug", "routine" on an issue that is
    // not routine give just "bug".
    issue.labels = *patch.labels;
    drop_routine_labels(issue.labels);
    if (routine_survives) issue.labels.emplace_back(kRoutineLabel);
  }
  if (patch.files) issue.files = *patch.files;
  if (patch.links) issue.links = *patch.links;
  if (patch.depends_on) issue.depends_on = *patch.depends_on;
  if (patch.decision_refs) issue.decision_refs = *patch.decision_refs;
  if (patch.description) issue.description = base::unicode::trim(*patch.description);
  if (patch.resolution) issue.resolution = base::unicode::trim(*patch.resolution);
  if (patch.target_file) issue.source_file = workspace::workspace_support::normalize_target_file(*patch.target_file);
  if (patch.base_commit) issue.base_commit = *patch.base_commit;
  // The start time is written once: a later patch does not move it, and a blank stored value
  // counts as absent.
  if (patch.started_at && (!issue.started_at || base::unicode::is_blank(*issue.started_at))) {
    issue.started_at = *patch.started_at;
  }
  // Runs last, so the sync sees the new status and start time.
  model_time::sync_issue_timestamps(issue, model_time::current_recorded_at());
}

base::Status update_issue_by_id(std::vector<Issue>& issues, std::string_view id, const IssuePatch& patch) {
  if (!model_ids::is_valid_issue_id(id)) return base::error(fmt::format("Malformed issue id '{}'", id));
  // A copy, because the title and the target are replaced by the forms their validators return,
  // while the caller's patch stays as it was.
  IssuePatch checked = patch;
  if (patch.title) {
    auto title = validation::validate_title(*patch.title);
    if (!title.ok()) return title.error();
    checked.title = std::move(*title);
  }
  if (patch.description) {
    // Budgets are checked only for text the patch brings, so an issue whose stored text is over
    // budget can still have its other fields edited.
    if (auto budget = cv::check_contract_field_budgets(*patch.description, cv::SCOPE_CONTRACT_FIELDS); !budget.ok()) {
      return budget;
    }
  }
  if (patch.resolution) {
    if (auto budget = cv::check_contract_field_budgets(*patch.resolution, cv::RESOLUTION_CONTRACT_FIELDS);
        !budget.ok()) {
      return budget;
    }
  }
  if (patch.target_file) {
    auto target = validation::validate_document_target(*patch.target_file);
    if (!target.ok()) return target.error();
    checked.target_file = std::move(*target);
  }
  if (auto refs = check_issue_refs(patch.links); !refs.ok()) return refs;
  if (auto refs = check_issue_refs(patch.depends_on); !refs.ok()) return refs;
  if (auto refs = check_decision_refs(patch.decision_refs); !refs.ok()) return refs;

  // Looked up before the demotion, so an unknown id leaves every issue as it was.
  const auto found = std::find_if(issues.begin(), issues.end(), [&](const Issue& issue) { return issue.id == id; });
  if (found == issues.end()) return base::error(fmt::format("Issue {} not found", id));
  const auto index = static_cast<std::size_t>(found - issues.begin());
  // A patch without a status compares unequal to Active, so it demotes nothing.
  if (checked.status == Status::Active) demote_other_active(issues, id);
  apply_issue_patch(issues[index], checked);
  return base::ok();
}

}  // namespace olvet::model::service
