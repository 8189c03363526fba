#pragma once
// The checks of a new issue's status word and references against the loaded project.

#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::main_dispatch::handlers::filing_checks {

// "active", "backlog" or "done", trimmed, ASCII case ignored; the error shows the text as given.
base::Result<model::model_types::Status> parse_cli_status(std::string_view text);
// Every ref names a decision of the workspace that is not superseded.
base::Status validate_decision_refs(const model::workspace::Workspace& ws, const std::vector<std::string>& refs);
// Every ref is a local issue of the workspace (or `own_id`), or a cross-project ref into a
// registered linked project; `field` names the list in the messages.
base::Status validate_reference_values(const model::workspace::Workspace& ws, std::string_view own_id,
                                       const std::vector<std::string>& refs, std::string_view field);

}  // namespace olvet::main_dispatch::handlers::filing_checks
