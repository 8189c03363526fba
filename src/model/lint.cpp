/*
 * Orders findings by one tuple comparison, so the message decides only within one file and line,
 * and equal findings keep their incoming order.
 */
#include "src/model/lint.hpp"

#include <algorithm>
#include <tuple>

namespace olvet::model::lint {

void sort_findings(std::vector<model_types::LintFinding>& findings) {
  std::stable_sort(findings.begin(), findings.end(),
                   [](const model_types::LintFinding& a, const model_types::LintFinding& b) {
                     return std::tie(a.file, a.line, a.message) < std::tie(b.file, b.line, b.message);
                   });
}

}  // namespace olvet::model::lint
