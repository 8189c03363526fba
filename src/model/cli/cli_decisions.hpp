#pragma once
// The `decision` sub-commands on a loaded workspace: each prints its lines and returns
// success or the failure for the caller to print; the draft of a batch file that turns
// one decision into its implementation issue.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/cli/reported.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::service_decisions {
struct NewDecisionInput;
struct DecisionPatch;
}

namespace olvet::model::cli::cli_decisions {

// Fails only for more than five labels; a note on standard error names the unknown ones.
base::Status warn_stripped_decision_labels(const std::vector<std::string>& labels);

base::Status cli_decision_new(workspace::Workspace& ws, const service_decisions::NewDecisionInput& input);
void cli_decision_list(const workspace::Workspace& ws, const std::optional<std::string>& label,
                       const std::optional<std::string>& text);
// A missing decision is reported on standard error here and returned as already reported.
std::optional<ReportedFailure> cli_decision_show(const workspace::Workspace& ws, std::string_view id);
std::optional<ReportedFailure> cli_decision_adr(const workspace::Workspace& ws, std::string_view id);
base::Status cli_decision_accept(workspace::Workspace& ws, std::string_view id);
base::Status cli_decision_supersede(workspace::Workspace& ws, std::string_view old_id, std::string_view new_id,
                                    std::string_view reason);
base::Status cli_decision_set_status(workspace::Workspace& ws, std::string_view id, std::string_view status);
base::Status cli_decision_delete(workspace::Workspace& ws, std::string_view id, bool confirm);
base::Status cli_decision_edit(workspace::Workspace& ws, std::string_view id,
                               const service_decisions::DecisionPatch& patch);

// Prints the draft of the decision's implementation issue; nothing is changed.
base::Status cli_decision_draft_issues(const workspace::Workspace& ws, std::string_view id,
                                       std::string_view category, std::string_view document,
                                       bool allow_non_accepted);
// The description the draft gives the issue.
std::string draft_description(const model_types::Decision& decision);
// The draft's text for one decision, whatever its status.
std::string decision_issue_draft(const model_types::Decision& decision, std::string_view category,
                                 std::string_view document);

// A TOML basic string: backslash, double quote, line feed and tab escaped, carriage
// returns dropped, every other control character written as \uXXXX.
std::string toml_basic_string(std::string_view text);

}  // namespace olvet::model::cli::cli_decisions
