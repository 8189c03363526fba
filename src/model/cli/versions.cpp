/*
 * Records version data in the Workspace and saves it. Both commands return at the first failed
 * step, so a refused value does not reach the save, and success is reported after it.
 */
#include "src/model/cli/versions.hpp"

#include <ostream>
#include <utility>

#include <fmt/format.h>

#include "src/model/service_release.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli::versions {

base::Status cli_version_set_source(workspace::Workspace& ws, std::string_view source_file, std::string_view kind,
                                    std::ostream& out) {
  if (auto set = service_release::set_version_config(ws, source_file, kind); !set) return set;
  if (auto saved = ws.save(); !saved) return saved;
  out << fmt::format("Version source set to {} ({})\n", source_file, kind);
  return base::ok();
}

base::Result<model_types::VersionImpactAssessment> cli_version_assess(workspace::Workspace& ws, std::string_view id,
                                                                      std::string_view impact,
                                                                      std::vector<std::string> facts) {
  // Building the assessment validates the input before any issue is touched; `facts` is used up
  // here.
  auto assessment = model_types::build_version_impact(impact, std::move(facts));
  if (!assessment.ok()) return assessment.error();
  for (auto& issue : ws.issues) {
    if (issue.id != id) continue;
    // Stored as a copy, because the same assessment is returned to the caller. The function leaves
    // the loop here, so at most one issue changes.
    issue.version_impact = *assessment;
    if (auto saved = ws.save(); !saved) return saved.error();
    return assessment;
  }
  return base::error(fmt::format("Issue {} not found", id));
}

}  // namespace olvet::model::cli::versions
