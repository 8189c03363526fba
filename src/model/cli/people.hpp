#pragma once
// The `people` commands: register a person, choose the person acting on this machine, and
// say who that is. Success lines go to the stream the caller passes; a refusal comes back
// as the error, printed by nobody here.

#include <iosfwd>
#include <string_view>

#include "base/src/result.hpp"
#include "src/model/service_people.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::cli::people {

// Adds the person and saves; "Added person '{}'" with the normalised user id.
base::Status cli_people_add(workspace::Workspace& ws, const service_people::NewPerson& person, std::ostream& out);

// Writes the machine-local current-person file (a registered person only).
base::Status cli_people_use(const workspace::Workspace& ws, std::string_view user_id, std::ostream& out);

// "Current person: {}" with the person's label, or how to choose one.
void cli_people_whoami(const workspace::Workspace& ws, std::ostream& out);

}  // namespace olvet::model::cli::people
