// The completion gates: lint, the ownership fence and the scope limits over a finished
// change, and the done-commit that becomes its verification candidate.
#include <fmt/format.h>

#include "src/model/cli/linting.hpp"
#include "src/model/gates.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/project_store/container.hpp"

namespace olvet::model::gates {

namespace fs = std::filesystem;
namespace sc = scope_check;
namespace vs = verification_signal;
using std::optional;

namespace {

// Falls back to Require when there is no repository, when the project's meta cannot be read and
// when it names no mode. Only a readable setting can therefore loosen the size limit.
sc::ScopeEnforcement project_scope_enforcement(const optional<fs::path>& repo_root) {
  if (!repo_root) return sc::ScopeEnforcement::Require;
  const auto meta = project_store::container::load_meta(*repo_root);
  if (!meta.ok()) return sc::ScopeEnforcement::Require;
  return meta->scope_enforcement.value_or(sc::ScopeEnforcement::Require);
}

// A Block measured under warn enforcement only warns.
std::string verdict_word(sc::ScopeVerdict verdict, sc::ScopeEnforcement enforcement) {
  // run_completion_gates blocks on the word "BLOCK", so answering "WARN" here lets the completion
  // go on while the view keeps the measured counts. Every other pairing keeps its own word.
  if (verdict == sc::ScopeVerdict::Block && enforcement == sc::ScopeEnforcement::Warn) return "WARN";
  return std::string(scope_verdict_word(verdict));
}

// The outside verifier's note on the landing directory's tree; never blocks.
std::string correctness_note(const optional<fs::path>& landing_dir, const optional<fs::path>& project_root) {
  const auto signal = vs::completion_signal(landing_dir, project_root);
  if (!signal) return "no legacy Vessik advisory signal — candidate verification is evaluated separately (DEC-125/DEC-126)";
  // Twelve characters are enough to recognise the tree in a message; a shorter hash is kept whole.
  const std::string tree = signal->tree_sha.substr(0, 12);
  if (signal->detail && !signal->detail->empty()) {
    return fmt::format("external verifier '{}': {} — {} (tree {})", signal->verifier, signal->verdict, *signal->detail,
                       tree);
  }
  return fmt::format("external verifier '{}': {} (tree {})", signal->verifier, signal->verdict, tree);
}

}  // namespace

// Goes into every CompletionBlock built below, so a blocked caller also learns which checks had to
// wait for a done-commit.
std::vector<std::string> gates_deferred_before_commit() {
  return {"external verification results — not evaluated: no candidate commit/tree is frozen until the gates above "
          "pass (DEC-125)",
          "fast-forward integration into the default branch — not evaluated: requires the done-commit, which is "
          "deliberately not created while a gate above blocks"};
}

// Collects every reason instead of stopping at the first, so one run shows all there is to repair.
// Reasons the caller passes in count like those found here: a single one blocks. With no reasons,
// a worktree yields candidate measurements (commit, tree, scope) and no worktree yields plain
// measurements; a git step that fails on the way yields a block of the Failure kind.
CompletionGateOutcome run_completion_gates(const optional<fs::path>& repo_root, const optional<fs::path>& worktree,
                                           const optional<fs::path>& landing_dir,
                                           const optional<std::string>& base_commit, std::string_view issue_id,
                                           bool dirty_tree, std::vector<std::string> reasons,
                                           const optional<fs::path>& project_root,
                                           const optional<std::string>& staged_tree,
                                           const optional<std::string>& commit_message,
                                           const workspace::Workspace* loaded) {
  const sc::ScopeLimits limits = repo_root ? project_scope_limits(*repo_root) : scope_limits_for(std::nullopt);
  const sc::ScopeEnforcement enforcement = project_scope_enforcement(repo_root);

  if (project_root) {
    // A project already read is linted for this issue alone; otherwise the whole project is linted
    // from disk. The explicit Result gives both branches one type.
    auto findings = loaded != nullptr ? base::Result<std::vector<model_types::LintFinding>>(
                                            cli::linting::lint_findings_for_issue(*project_root, *loaded, issue_id))
                                      : cli::linting::lint_findings(*project_root);
    if (findings.ok()) {
      for (const auto& f : *findings) {
        // Findings on other issues are dropped, so a neighbour's lint error does not hold this
        // completion back.
        if (f.issue_id == issue_id) reasons.push_back(fmt::format("lint: {}:{} {}", f.file, f.line, f.message));
      }
    }
    // The fence gets the same loaded project as lint, so both judge one reading of the store. With
    // none loaded, the fence reads its own.
    if (auto fenced = ownership_fence_reason(*project_root, issue_id, loaded)) reasons.push_back(std::move(*fenced));
  }

  optional<ScopeView> scope;
  bool scope_reason = false;
  // Without a worktree or a base commit there is nothing to measure between, and scope stays
  // empty. land_core uses this for a proven umbrella by passing no base commit.
  if (enforcement != sc::ScopeEnforcement::Off && worktree && base_commit) {
    // A staged tree is measured as it is, because the done-commit below is made from that same
    // tree. Measuring the live worktree instead could judge content that is not what gets
    // committed.
    const sc::ScopeCheckResult measured = staged_tree
                                              ? sc::check_scope_tree_with(*worktree, *base_commit, *staged_tree, limits)
                                              : sc::check_scope_with(*worktree, *base_commit, limits);
    scope = scope_view(measured, verdict_word(measured.verdict, enforcement));
    // Tests the adjusted word and not measured.verdict, which is still Block under warn
    // enforcement.
    if (scope->verdict == "BLOCK") {
      reasons.push_back(fmt::format("scope too large: {} files across {} subsystems (limit: {} subsystems or {} files)",
                                    scope->file_count, scope->subsystem_count, limits.block_subsystems,
                                    limits.block_files));
      scope_reason = true;
    }
  }

  // For git steps that fail after the gates have passed. text is the reason shown, while
  // underlying keeps the bare error in the Failure.
  const auto failed = [&](std::string text, std::string underlying) {
    return CompletionGateOutcome{CompletionBlock{CompletionBlock::Failure{std::move(underlying)},
                                                 {std::move(text)},
                                                 gates_deferred_before_commit(),
                                                 scope,
                                                 std::nullopt,
                                                 dirty_tree}};
  };

  if (!reasons.empty()) {
    // True only when size is the sole objection: a size reason plus one lint finding makes two
    // reasons and gives false. It is worked out before reasons is moved into the block.
    const bool scope_only = scope_reason && reasons.size() == 1;
    return CompletionGateOutcome{CompletionBlock{CompletionBlock::Reasons{scope_only}, std::move(reasons),
                                                 gates_deferred_before_commit(), scope, std::nullopt, dirty_tree}};
  }

  if (worktree) {
    namespace runtime = git_remote::runtime;
    // Both the tree and the message are needed to commit. land_core withholds the message for a
    // proven umbrella, and the worktree's present HEAD then becomes the candidate.
    if (staged_tree && commit_message) {
      const auto head = runtime::head_sha(*worktree);
      if (!head) {
        std::string text = "could not resolve execution branch HEAD before commit";
        return failed(text, text);
      }
      // Against the HEAD just read: a worktree that moved meanwhile is refused, not overwritten.
      auto made = git_remote::claims_worktree::commit_worktree_staged(*worktree, *commit_message, *staged_tree, *head);
      if (!made.ok()) {
        return failed(fmt::format("could not create the done-commit from the validated staged tree: {}", made.message()),
                      made.message());
      }
    }
    // Read after the commit step, so the pair names the new done-commit, or the existing HEAD when
    // none was made. Reading it earlier would freeze the parent instead.
    const auto commit = runtime::head_sha(*worktree);
    const auto tree = vs::landing_tree_sha(*worktree);
    if (!commit || !tree) {
      std::string text = "could not resolve the committed verification candidate";
      return failed(text, text);
    }
    return CompletionGateOutcome{CompletionCandidateMeasurements{*commit, *tree, std::move(scope)}};
  }

  // Without a worktree no commit is made here. The result carries just the advisory note and the
  // dirty flag, and land_core closes the issue directly from it.
  return CompletionGateOutcome{CompletionMeasurements{std::nullopt, correctness_note(landing_dir, project_root),
                                                      std::nullopt, std::nullopt, std::nullopt, dirty_tree}};
}

}  // namespace olvet::model::gates
