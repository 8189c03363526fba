/*
 * Gathers the facts about one issue and turns them into a report of what stands in the way of
 * landing it. preflight_report loads the workspace, validates both contracts, measures the scope
 * in the issue's worktree or else in the repository, and then fills the blockers one check after
 * another. judge_readiness picks the readiness word and the next command from the contracts and
 * the scope verdict without reading the blockers, so a report can say ready_to_land and still list
 * some. to_json writes the finished report out.
 */
#include "src/model/preflight.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/model/cli/linting.hpp"
#include "src/model/gates.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/scope_check.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::preflight {

namespace fs = std::filesystem;
namespace cv = service::contract_validation;
namespace sc = scope_check;
namespace runtime = git_remote::runtime;
using model_types::Issue;
using model_types::Status;

namespace {

constexpr std::string_view kAdvisoryReport = "vessik-report.txt";

std::vector<std::string> not_evaluated_before_done() {
  return {"external verification results — not evaluated: preflight runs before `done` freezes a candidate "
          "commit/tree, so there is nothing yet for a verifier to have inspected (DEC-125)",
          "fast-forward integration into the default branch — not evaluated: there is no done-commit to integrate "
          "until `done` creates one"};
}

// The readiness row: the contracts and the scope size decide, nothing else.
void judge_readiness(PreflightReport& report, const cv::ContractCheck& scope, const cv::ContractCheck& resolution) {
  const std::string& id = report.id;
  const std::vector<std::string> land = {fmt::format("olvet land {}", id)};
  // The first failing test wins, so the order ranks the advice: with both contracts incomplete the
  // readiness is scope_incomplete, and resolution_incomplete appears only once the scope contract
  // is complete and its size is not blocked. The blockers list, by contrast, names both contracts
  // at once.
  if (!scope.complete) {
    report.readiness = "scope_incomplete";
    report.recommended_next = fmt::format("olvet edit {} --description-file <file>", id);
    report.blocked = PreflightBlock{land, "scope contract is incomplete"};
  } else if (report.scope_preview && report.scope_preview->verdict == "block") {
    report.readiness = "scope_too_large";
    // The category is the id's text before its first dash, so "ABC-12" gives "ABC"; an id without
    // a dash is used whole, because substr with npos takes the entire string.
    report.recommended_next = fmt::format("olvet new \"<sub-issue>\" --category {} ...", id.substr(0, id.find('-')));
    report.blocked = PreflightBlock{land, fmt::format("scope too large: {} files across {} subsystems — decompose",
                                                      report.scope_preview->files, report.scope_preview->subsystems)};
  } else if (!resolution.complete) {
    report.readiness = "resolution_incomplete";
    report.recommended_next = fmt::format("olvet edit {} --resolution-file <file>", id);
    report.blocked = PreflightBlock{land, "resolution contract is incomplete"};
  } else {
    report.readiness = "ready_to_land";
    report.recommended_next = land.front();
  }
}

}  // namespace

void to_json(base::json::Json& out, const PreflightReport& r) {
  out = base::json::Json::object();
  out["id"] = r.id;
  out["status"] = r.status;
  out["scope_complete"] = r.scope_complete;
  out["resolution_complete"] = r.resolution_complete;
  out["worktree_present"] = r.worktree_present;
  if (r.base_commit) out["base_commit"] = *r.base_commit;
  if (r.scope_preview) {
    // Each inner pair starts with a string, so the JSON library builds an object from this list
    // and not an array of arrays.
    out["scope_preview"] = {{"files", r.scope_preview->files},
                            {"subsystems", r.scope_preview->subsystems},
                            {"verdict", r.scope_preview->verdict}};
  }
  out["vessik_report_present"] = r.vessik_report_present;
  if (!r.new_undocumented_public_symbols.empty()) {
    out["new_undocumented_public_symbols"] = r.new_undocumented_public_symbols;
  }
  if (!r.blockers.empty()) out["blockers"] = r.blockers;
  if (!r.not_evaluated.empty()) out["not_evaluated"] = r.not_evaluated;
  out["readiness"] = r.readiness;
  out["recommended_next"] = r.recommended_next;
  if (r.blocked) out["blocked"] = {{"commands", r.blocked->commands}, {"reason", r.blocked->reason}};
  out["umbrella_ready"] = r.umbrella_ready;
}

base::Result<PreflightReport> preflight_report(const fs::path& path, std::string_view id) {
  const fs::path root = model_paths::discover_root(path);
  auto loaded = workspace::Workspace::load(root);
  if (!loaded.ok()) return loaded.error();
  // ws is a reference into loaded, so loaded has to live until the function returns.
  const workspace::Workspace& ws = *loaded;
  const Issue* issue = gates::find_issue(ws.issues, id);
  if (issue == nullptr) return base::error(fmt::format("issue {} not found", id));

  PreflightReport report;
  report.id = std::string(id);
  report.status = std::string(base::enum_words::label(issue->status));
  report.base_commit = issue->base_commit;
  const auto scope = cv::validate_scope_contract(issue->description);
  const auto resolution = cv::validate_resolution_contract(issue->resolution);
  report.scope_complete = scope.complete;
  report.resolution_complete = resolution.complete;

  const auto repo_found = runtime::find_repo_root(path);
  // A missing repository is not an error: the worktree, scope and dirty-tree checks are skipped
  // and the contracts are still judged.
  const std::optional<fs::path> repo = repo_found.ok() ? std::optional<fs::path>(*repo_found) : std::nullopt;
  std::optional<fs::path> worktree;
  if (repo) {
    worktree = gates::execution_worktree(*repo, id);
    report.worktree_present = worktree.has_value();
    // Without a base commit there is nothing to measure against, so scope_preview stays empty and
    // the readiness cannot become scope_too_large.
    if (issue->base_commit) {
      // The limits come from the repository even when the worktree is what gets measured.
      const sc::ScopeLimits limits = gates::project_scope_limits(*repo);
      const fs::path measured_dir = worktree ? *worktree : *repo;
      const sc::ScopeCheckResult measured =
          worktree ? sc::check_scope_working_tree_with(*worktree, *issue->base_commit, limits)
                   : sc::check_scope_with(*repo, *issue->base_commit, limits);
      // The lower case matters: the later comparisons look for exactly "block".
      report.scope_preview = ScopePreview{measured.file_count, measured.subsystem_count,
                                          base::unicode::ascii_lower(gates::scope_verdict_word(measured.verdict))};
      // These symbols are advice and are not copied into the blockers.
      for (const auto& s : sc::new_undocumented_public_symbols(measured_dir, *issue->base_commit, std::nullopt)) {
        report.new_undocumented_public_symbols.push_back(fmt::format("{}::{}", s.path, s.name));
      }
    }
  }
  std::error_code ec;
  // With an error code passed in, a failed lookup does not throw and counts as an absent report.
  report.vessik_report_present = fs::exists(path / kAdvisoryReport, ec);
  report.not_evaluated = not_evaluated_before_done();

  // A done issue keeps the facts gathered above, but blockers and blocked stay empty and
  // umbrella_ready stays false, because the checks below are not reached.
  if (issue->status == Status::Done) {
    report.readiness = "already_done";
    report.recommended_next = "olvet plan next";
    return report;
  }
  if (!scope.complete) {
    report.blockers.push_back(fmt::format("Scope Contract incomplete (missing: {})", fmt::join(scope.missing, ", ")));
  }
  if (report.scope_preview && report.scope_preview->verdict == "block") {
    report.blockers.push_back(fmt::format("scope too large: {} files across {} subsystems", report.scope_preview->files,
                                          report.scope_preview->subsystems));
  }
  if (!resolution.complete) {
    report.blockers.push_back(
        fmt::format("Resolution Contract incomplete (missing: {})", fmt::join(resolution.missing, ", ")));
  }
  // Uncommitted changes in the repository count only when the issue has no worktree of its own.
  if (repo && !worktree && runtime::has_dirty_tracked_tree(*repo)) {
    report.blockers.emplace_back("uncommitted tracked changes — commit or stash before landing");
  }
  if (ws.version_config && !issue->version_impact) report.blockers.push_back(gates::version_impact_reason(id));
  // The findings can belong to other issues, so they are filtered by id; a lint run that returns
  // an error adds no blocker.
  if (auto findings = cli::linting::lint_findings(path); findings.ok()) {
    for (const auto& f : *findings) {
      if (f.issue_id == id) report.blockers.push_back(fmt::format("lint: {}:{} {}", f.file, f.line, f.message));
    }
  }
  if (auto fenced = gates::ownership_fence_reason(path, id)) report.blockers.push_back(std::move(*fenced));
  judge_readiness(report, scope, resolution);
  report.umbrella_ready = gates::completed_umbrella(ws.issues, *issue);
  return report;
}

}  // namespace olvet::model::preflight
