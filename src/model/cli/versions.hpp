#pragma once
// The `version` record commands: choose the file that holds the project's version, and
// record an issue's version impact. Each saves the Workspace itself.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::cli::versions {

// Refused (nothing saved) for an unknown kind or a file outside the repository; the success
// line echoes the path and the kind word as typed.
base::Status cli_version_set_source(workspace::Workspace& ws, std::string_view source_file, std::string_view kind,
                                    std::ostream& out);

// The assessment is checked before the issue is looked up; the caller prints the outcome.
base::Result<model_types::VersionImpactAssessment> cli_version_assess(workspace::Workspace& ws, std::string_view id,
                                                                      std::string_view impact,
                                                                      std::vector<std::string> facts);

}  // namespace olvet::model::cli::versions
