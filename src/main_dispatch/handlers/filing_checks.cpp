/*
 * Checks the words given for a new issue: a status word becomes a Status, and a list of references
 * gives either ok or the first error found. The reference checks change nothing in the workspace,
 * which must already be loaded; cross-project refs are judged against the linked project registry
 * loaded for ws.root. Messages quote the input as it was given.
 */
#include "src/main_dispatch/handlers/filing_checks.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/model_cross_refs.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers::filing_checks {

using model::model_types::Status;

base::Result<Status> parse_cli_status(std::string_view text) {
  const std::string word = base::unicode::ascii_lower(base::unicode::trim_view(text));
  if (word == "active") return Status::Active;
  if (word == "backlog") return Status::Backlog;
  if (word == "done") return Status::Done;
  return base::error(fmt::format("Invalid status '{}': expected active, backlog, or done", text));
}

base::Status validate_decision_refs(const model::workspace::Workspace& ws, const std::vector<std::string>& refs) {
  for (const auto& ref : refs) {
    // The parse must give the category "DEC" before the lookup; the lookup then compares the full
    // string, so only the exact spelling of a stored id matches.
    const auto parsed = model::model_ids::parse_categorical_issue_id(ref);
    if (!parsed || parsed->first != "DEC") return base::error(fmt::format("Invalid decision ref '{}'", ref));
    const auto found = std::find_if(ws.decisions.begin(), ws.decisions.end(),
                                    [&](const auto& decision) { return decision.id == ref; });
    if (found == ws.decisions.end()) {
      return base::error(fmt::format("Invalid decision ref '{}': decision not found", ref));
    }
    if (found->status == model::model_types::DecisionStatus::Superseded) {
      return base::error(fmt::format("Invalid decision ref '{}': superseded decisions cannot be referenced", ref));
    }
  }
  return base::ok();
}

base::Status validate_reference_values(const model::workspace::Workspace& ws, std::string_view own_id,
                                       const std::vector<std::string>& refs, std::string_view field) {
  if (refs.empty()) return base::ok();
  // Loaded once for the whole list and after the empty check, so an issue without refs causes no
  // registry load.
  const auto linked = model::linked_projects::LinkedProjectRegistry::load(ws.root);
  for (const auto& ref : refs) {
    // The search starts at index 1, so "a:b" takes the cross-project path while ":b" is left to
    // the local id check.
    if (ref.find(':', 1) != std::string::npos) {
      auto checked = model::model_cross_refs::validate_cross_project_ref(ref);
      if (!checked.ok()) return checked.error();
      const std::string& key = checked->first;
      const bool registered = std::any_of(linked.projects.begin(), linked.projects.end(),
                                          [&](const auto& project) { return project.key == key; });
      if (!registered) {
        return base::error(fmt::format("Invalid {} ref '{}': linked project '{}' is not registered", field, ref, key));
      }
      continue;
    }
    if (!model::model_ids::is_valid_issue_id(ref)) return base::error(fmt::format("Invalid {} ref '{}'", field, ref));
    // The issue being filed need not be in ws.issues yet, so its own id passes here without the
    // lookup below.
    if (ref == own_id) continue;
    const bool found =
        std::any_of(ws.issues.begin(), ws.issues.end(), [&](const auto& issue) { return issue.id == ref; });
    if (!found) return base::error(fmt::format("Invalid {} ref '{}': local issue not found", field, ref));
  }
  return base::ok();
}

}  // namespace olvet::main_dispatch::handlers::filing_checks
