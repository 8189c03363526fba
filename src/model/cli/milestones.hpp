#pragma once
// The `milestone` record commands: create a milestone (saving the Workspace) and list them.
// Lines go to the stream the caller passes.

#include <iosfwd>

#include "base/src/result.hpp"
#include "src/model/service_release.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::cli::milestones {

// Appends the milestone with the next MS id and saves; "Created milestone [{}] {}".
base::Status cli_milestone_new(workspace::Workspace& ws, const service_release::NewMilestoneInput& input,
                               std::ostream& out);

// One line per milestone in list order, the target version only when there is one.
void cli_milestone_list(const workspace::Workspace& ws, std::ostream& out);

}  // namespace olvet::model::cli::milestones
