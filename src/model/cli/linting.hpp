#pragma once
// The lint that users, agents and gates see: the issue rules over a loaded project and
// its linked projects, and in strict mode the drift of the generated Markdown export
// and the syntax of active issues' contracts. Every list comes back in reporting order.
//
// Loading has the effects of the loads it calls: filling missing timestamps saves the
// project, a local linked project is brought up to its store ref, a remote one is cloned
// or updated under this project's cache.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/lint/issue_findings.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::cli::linting {

using model_types::LintFinding;

// The issue findings of the project at `root`, sorted; the load's error as it is.
base::Result<std::vector<LintFinding>> lint_findings(const std::filesystem::path& root);
// The same over the project the caller has loaded from `root`.
std::vector<LintFinding> lint_findings(const std::filesystem::path& root, const workspace::Workspace& loaded);
// The findings about one issue, from the workspace: a workspace of some issues only
// answers for the issues its references name through the store's issue index.
std::vector<LintFinding> lint_findings_for_issue(const std::filesystem::path& root, const workspace::Workspace& loaded,
                                                 std::string_view issue_id);

// (key, issues) of every linked project whose issues load, in registry order. Never fails:
// a project that cannot be found, loaded or cloned is left out.
lint::issue_findings::LinkedIssues load_linked_issues_for_lint(const std::filesystem::path& root);

// `lint_findings` with the references whose issue changed under them (lineage the two
// issues disagree on, an id that names another issue than when it was written), and with
// `strict` the export drift and contract syntax findings too.
base::Result<std::vector<LintFinding>> all_lint_findings(const std::filesystem::path& root, bool strict);

// Drift of the export files in `export_dir` from their expected texts (name relative to
// the directory, text), and generated files no projection accounts for.
std::vector<LintFinding> export_drift_findings(const std::filesystem::path& export_dir,
                                               const std::vector<std::pair<std::string, std::string>>& projections);

// Scope and Resolution Contracts of active issues that are present but miss fields.
std::vector<LintFinding> contract_syntax_findings(const std::vector<model_types::Issue>& issues);

// The `lint` command: prints the report on standard output; with `strict` and findings,
// fails with "lint failed with N errors" after printing.
base::Status cli_lint(const std::filesystem::path& root, bool strict);

}  // namespace olvet::model::cli::linting
