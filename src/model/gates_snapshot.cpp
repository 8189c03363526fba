// The lifecycle snapshot and the scope view that the landing-side gates embed in their verdicts.
#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "src/model/gates.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/workspace.hpp"

namespace fs = std::filesystem;

namespace olvet::model::gates {

namespace {

// The first matching step; none for a landed issue or when nothing blocks.
std::optional<std::string> next_recovery(const LifecycleSnapshot& s, std::string_view id, bool blocked, bool dirty) {
  // Tested first, so a DONE issue that nothing blocks gets no step even with a dirty tree; DONE
  // with blocked set falls through to the tests below.
  if (s.issue_status == "DONE" && !blocked) return std::nullopt;
  // Dirty outranks the worktree: with both true the caller reads only the commit/stash advice.
  if (dirty) return fmt::format("resolve dirty tracked files (commit/stash), then olvet_done {}", id);
  if (s.worktree == "present") return fmt::format("address olvet_done reasons, then olvet_done {} (worktree still at path)", id);
  if (blocked) return fmt::format("olvet_show {0}; fix reasons; olvet start {0} if a worktree is needed", id);
  return std::nullopt;
}

}  // namespace

// Failed lookups are not reported as errors; they leave the defaults in place. A null issues
// pointer makes it load the workspace from root itself, while a caller that already has the list
// passes it and avoids the load.
LifecycleSnapshot lifecycle_snapshot(const fs::path& root, std::string_view issue_id, bool blocked, bool dirty_tree,
                                     const std::vector<model_types::Issue>* issues) {
  LifecycleSnapshot snapshot{"unknown", "absent", std::nullopt, std::nullopt};
  std::optional<workspace::Workspace> fresh;
  if (issues == nullptr) {
    if (auto ws = workspace::Workspace::load_with_recorded_timestamps(root); ws.ok()) {
      // The loaded workspace is kept in the outer optional because issues points into it until the
      // search is over.
      fresh = std::move(*ws);
      issues = &fresh->issues;
    }
  }
  if (issues != nullptr) {
    const auto it = std::find_if(issues->begin(), issues->end(),
                                 [issue_id](const model_types::Issue& issue) { return issue.id == issue_id; });
    if (it != issues->end()) snapshot.issue_status = std::string(base::enum_words::label(it->status));
  }
  if (const auto repo = git_remote::runtime::find_repo_root(root); repo.ok()) {
    if (const auto path = execution_worktree(*repo, issue_id)) {
      snapshot.worktree = "present";
      snapshot.worktree_path = path->string();
    }
  }
  // Has to come last, since it reads the issue_status and worktree filled in above.
  snapshot.next_recovery = next_recovery(snapshot, issue_id, blocked, dirty_tree);
  return snapshot;
}

ScopeView scope_view(const scope_check::ScopeCheckResult& result, std::string verdict) {
  return ScopeView{std::move(verdict), result.file_count, result.subsystem_count, result.files, result.subsystems};
}

std::string_view scope_verdict_word(scope_check::ScopeVerdict verdict) {
  switch (verdict) {
    case scope_check::ScopeVerdict::Pass:
      return "PASS";
    case scope_check::ScopeVerdict::Warn:
      return "WARN";
    case scope_check::ScopeVerdict::Block:
      // Block leaves the switch for the shared return, so a value outside the enumeration also
      // reads as BLOCK and not as a pass.
      break;
  }
  return "BLOCK";
}

void to_json(base::json::Json& out, const LifecycleSnapshot& snapshot) {
  out = base::json::Json::object();
  out["issue_status"] = snapshot.issue_status;
  out["worktree"] = snapshot.worktree;
  // An absent optional leaves its key out of the object; no null is written.
  if (snapshot.worktree_path) out["worktree_path"] = *snapshot.worktree_path;
  if (snapshot.next_recovery) out["next_recovery"] = *snapshot.next_recovery;
}

void to_json(base::json::Json& out, const ScopeView& view) {
  out = base::json::Json::object();
  out["verdict"] = view.verdict;
  out["file_count"] = view.file_count;
  out["subsystem_count"] = view.subsystem_count;
  out["files"] = view.files;
  out["subsystems"] = view.subsystems;
}

}  // namespace olvet::model::gates
