#pragma once
// Issue lint: the rule set (lint/issue_findings) and the order findings are reported in.

#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::model::lint {

// Stable sort by file, then line, then message; texts compared as bytes.
void sort_findings(std::vector<model_types::LintFinding>& findings);

}  // namespace olvet::model::lint
