#pragma once
// References whose issue changed under them: lineage that the two issues disagree on,
// and a reference that names another issue now (another title and filing time, or none
// at all) than the one it named when the record holding it was last written, as the
// store ref's history tells. Both belong to "<workspace>" at line 1, charged to the
// referencing issue (none for a decision's).

#include <filesystem>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::model::lint::reference_history {

using model_types::Decision;
using model_types::Issue;
using model_types::LintFinding;

// "[X] is decomposed into [Y]" while [Y] names another parent or none, and "[Y] is
// decomposed from [X]" while [X] does not list it. Local references only.
std::vector<LintFinding> lineage_findings(const std::vector<Issue>& issues);

// Every local issue reference of the issues (links, dependencies, lineage, supersession)
// and the decisions (related issues) whose issue, in the store ref's commit that last
// wrote the referencing record, was absent or another issue (another filing time) than
// the one the id names now. Nothing without a store ref; a history that cannot be read
// gives no finding.
std::vector<LintFinding> changed_referent_findings(const std::filesystem::path& root, const std::vector<Issue>& issues,
                                                   const std::vector<Decision>& decisions);

}  // namespace olvet::model::lint::reference_history
