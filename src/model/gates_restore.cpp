// Restore: a safe rewind of the current branch to the tree a landed issue produced, by one
// new commit on top of HEAD, previewed first and applied only while HEAD stays where the
// preview saw it.
#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "src/model/gates.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::gates {

namespace fs = std::filesystem;
namespace integration = git_remote::integration;
namespace store = git_remote::store;
using base::json::Json;
using model_types::Issue;
using model_types::Status;

namespace {

// An absent value leaves the key out instead of writing null, so a reader must test for the key
// itself.
void put_optional(Json& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}

Json refusals_json(const std::vector<RestoreRefusal>& refusals) {
  Json list = Json::array();
  // emplace_back appends a null element and returns a reference to it, which to_json then fills in
  // place.
  for (const auto& r : refusals) to_json(list.emplace_back(), r);
  return list;
}

// The initialiser is positional, so it must follow the field order of RestoreApplyVerdict. The
// HEAD seen by the assessment becomes previous_head; new commit, reopened ids and publish text
// stay empty because nothing was changed.
RestoreApplyVerdict apply_refused(const RestorePreviewVerdict& preview, std::vector<RestoreRefusal> refusals) {
  return RestoreApplyVerdict{"REFUSED",      preview.issue_id, preview.target_commit, preview.expected_head,
                             std::nullopt, {},               std::move(refusals),   std::nullopt};
}

// What the publish of a restore reached.
std::string publish_text(const base::Result<store::StoreSyncOutcome>& published) {
  // A failed publish becomes text rather than an error, since the restore commit already exists
  // locally by then.
  if (!published.ok()) return fmt::format("restore recorded locally; publish failed: {}", published.message());
  using Outcome = store::StoreSyncOutcome;
  // UpToDate counts as published too: the remote already has everything.
  if (std::holds_alternative<Outcome::Pushed>(published->value) ||
      std::holds_alternative<Outcome::UpToDate>(published->value)) {
    return "published (fast-forward only, no force-push)";
  }
  return fmt::format("restore recorded locally; not published: {}", store::store_sync_outcome_quoted_text(*published));
}

}  // namespace

// Extends named with the Done issues whose landing commit lies in target..head, meaning reachable
// from head but not from target. With history A-B-C-D, target B and head D, the range holds C and
// D, so an issue landed by C is added while the one landed by B keeps its status. Ids already in
// named stay first, in their order, and are not repeated.
std::vector<std::string> undone_issue_ids(const fs::path& repo, const std::vector<Issue>& issues,
                                          std::string_view target, std::string_view head,
                                          std::vector<std::string> named) {
  auto listed = git_remote::runtime::git_capture(repo, {"rev-list", fmt::format("{}..{}", target, head)});
  // If git can't list the range, the ids the caller already had are still returned, so the result
  // may be incomplete.
  if (!listed.ok()) return named;
  std::set<std::string, std::less<>> undone;
  for (auto& line : git_remote::store_children::lines_of(*listed, false)) {
    if (!line.empty()) undone.insert(std::move(line));
  }
  for (const Issue& issue : issues) {
    if (issue.status != Status::Done) continue;
    // rev-list prints full hashes and the lookup is exact, so a recorded commit in shortened form
    // would not be found.
    const auto commit = issue.land_fact(kLandCommitFact);
    if (!commit || undone.count(*commit) == 0) continue;
    if (std::find(named.begin(), named.end(), issue.id) == named.end()) named.push_back(issue.id);
  }
  return named;
}

void to_json(Json& out, const RestoreRefusal& refusal) {
  out = Json::object();
  out["kind"] = refusal.kind;
  out["detail"] = refusal.detail;
}

// The expected_head written here is what the caller hands back to restore_apply, which refuses if
// HEAD has moved since.
void to_json(Json& out, const RestorePreviewVerdict& v) {
  out = Json::object();
  out["status"] = v.status;
  out["issue_id"] = v.issue_id;
  put_optional(out, "target_commit", v.target_commit);
  put_optional(out, "target_tree", v.target_tree);
  put_optional(out, "expected_head", v.expected_head);
  out["changed_paths"] = v.changed_paths;
  out["reopen_issue_ids"] = v.reopen_issue_ids;
  out["refusals"] = refusals_json(v.refusals);
}

void to_json(Json& out, const RestoreApplyVerdict& v) {
  out = Json::object();
  out["status"] = v.status;
  out["issue_id"] = v.issue_id;
  put_optional(out, "target_commit", v.target_commit);
  put_optional(out, "previous_head", v.previous_head);
  put_optional(out, "new_commit", v.new_commit);
  out["reopened"] = v.reopened;
  out["refusals"] = refusals_json(v.refusals);
  put_optional(out, "publish", v.publish);
}

// Collects refusals instead of stopping at the first, so one preview shows the obstacles together.
// Only an unknown issue or a missing repository ends in an error result; other obstacles give a
// verdict with status REFUSED.
base::Result<RestorePreviewVerdict> restore_assessment(const std::vector<Issue>& issues, const fs::path& path,
                                                       std::string_view id) {
  const Issue* issue = find_issue(issues, id);
  if (issue == nullptr) return base::error(fmt::format("issue '{}' not found", id));
  std::vector<RestoreRefusal> refusals;
  const auto refuse = [&](std::string_view kind, std::string detail) {
    refusals.push_back(RestoreRefusal{std::string(kind), std::move(detail)});
  };
  if (issue->status != Status::Done) {
    refuse("issue_not_landed",
           fmt::format("issue {} is not DONE; only a landed issue's recorded identity can anchor a restore", id));
  }
  // The identity as the land gate wrote it; a record with the prefix once has none.
  const auto commit = issue->land_fact(kLandCommitFact);
  const auto tree = issue->land_fact(kLandTreeFact);
  // One missing half is enough to refuse. A commit recorded without its tree still goes through
  // the commit checks below and may gather further refusals.
  if (!commit || !tree) {
    refuse("missing_identity",
           fmt::format("issue {} has no recorded landing identity ({}/{}); there is nothing verifiable to restore to",
                       id, kLandCommitFact, kLandTreeFact));
  }
  const auto repo = git_remote::runtime::find_repo_root(path);
  if (!repo.ok()) return repo.error();
  // The facts are gathered even without a recorded commit, because the working tree and upstream
  // checks below report on them too.
  auto facts = integration::restore_preview_facts(
      *repo, commit ? std::optional<std::string_view>(*commit) : std::optional<std::string_view>());

  if (commit) {
    if (!facts.target_commit) {
      refuse("unverified_identity", fmt::format("recorded landing commit {} does not resolve in this repository", *commit));
    } else {
      const std::string target_tree = facts.target_tree.value_or("");
      // Without a recorded tree the missing_identity refusal already stands, so the mismatch is
      // not reported on top of it.
      if (tree && *tree != target_tree) {
        refuse("unverified_identity", fmt::format("recorded landing tree {} does not match commit {}'s tree {}", *tree,
                                                  *facts.target_commit, target_tree));
      }
      // HEAD is tested before ancestry, so a target that is already checked out is reported as
      // nothing to restore and not as a non-ancestor.
      if (facts.target_is_head) {
        refuse("nothing_to_restore", "HEAD is already at the recorded landing commit");
      } else if (!facts.target_is_ancestor) {
        refuse("non_ancestor_target",
               fmt::format("landing commit {} is not an ancestor of HEAD; a restore only rewinds along this branch's "
                           "own history (DEC-75)",
                           *facts.target_commit));
      }
    }
  }
  if (facts.dirty_tree) {
    refuse("dirty_tree", "the working tree has uncommitted tracked changes; commit or stash them before restoring");
  }
  if (!facts.untracked_collisions.empty()) {
    refuse("untracked_collision", fmt::format("untracked files would be overwritten by the restore: {}",
                                              fmt::join(facts.untracked_collisions, ", ")));
  }
  if (facts.upstream_divergence) {
    refuse("diverged", fmt::format("the checked-out branch is {} ahead and {} behind its upstream; reconcile before "
                                   "restoring",
                                   facts.upstream_divergence->ahead, facts.upstream_divergence->behind));
  }
  // The list is extended only when the target lies strictly behind HEAD, the one case in which a
  // rewind undoes commits. It is moved in and assigned back, so the ids found earlier are kept.
  if (facts.target_commit && facts.head && facts.target_is_ancestor && !facts.target_is_head) {
    facts.undone_issue_ids =
        undone_issue_ids(*repo, issues, *facts.target_commit, *facts.head, std::move(facts.undone_issue_ids));
  }
  // Brace initialisation evaluates left to right, so refusals is tested for emptiness before the
  // last entry moves it away. Keep that order if this becomes an ordinary call, where it isn't
  // guaranteed.
  return RestorePreviewVerdict{refusals.empty() ? "OK" : "REFUSED",
                               std::string(id),
                               std::move(facts.target_commit),
                               std::move(facts.target_tree),
                               std::move(facts.head),
                               std::move(facts.changed_paths),
                               std::move(facts.undone_issue_ids),
                               std::move(refusals)};
}

// Runs the assessment again on freshly loaded issues instead of relying on the earlier preview,
// then commits, reopens, saves and publishes in that order. If the preview saw HEAD at C and
// someone has since committed D, the caller's C no longer matches and the call is refused before
// the branch is touched.
base::Result<RestoreApplyVerdict> restore_apply(const fs::path& path, std::string_view id,
                                                std::string_view expected_head) {
  auto loaded = workspace::Workspace::load_with_recorded_timestamps(path);
  if (!loaded.ok()) return loaded.error();
  workspace::Workspace& ws = *loaded;
  auto preview = restore_assessment(ws.issues, path, id);
  if (!preview.ok()) return preview.error();

  std::vector<RestoreRefusal> refusals = preview->refusals;
  if (!preview->expected_head) {
    refusals.push_back({"stale_expected_head", "could not resolve HEAD to compare against expected_head"});
  } else if (*preview->expected_head != expected_head) {
    refusals.push_back({"stale_expected_head",
                        fmt::format("expected_head {} is stale; HEAD is now {} — re-run preview and pass back its "
                                    "expected_head",
                                    expected_head, *preview->expected_head)});
  }
  if (!refusals.empty()) return apply_refused(*preview, std::move(refusals));
  // Guards the dereference below. The assessment refuses both an unrecorded and an unresolvable
  // commit, so this is reached only if those rules change.
  if (!preview->target_commit) {
    return apply_refused(*preview, {{"missing_identity", "no resolved target commit despite a refusal-free assessment"}});
  }
  const auto repo = git_remote::runtime::find_repo_root(path);
  if (!repo.ok()) return repo.error();
  auto report = integration::restore_to_commit(*repo, *preview->target_commit);
  // A restore that fails in git becomes a REFUSED verdict carrying its message, not an error
  // result.
  if (!report.ok()) return apply_refused(*preview, {{"core_refused", report.message()}});

  // From here on the restore commit is on the branch whatever follows.
  std::vector<std::string> reopened;
  // The range now ends at the restore commit, which sits on top of the old HEAD, so it still
  // covers the commits being undone.
  for (const auto& undone : undone_issue_ids(*repo, ws.issues, report->target_commit, report->restore_commit,
                                             report->undone_issue_ids)) {
    Issue* issue = find_issue(ws.issues, undone);
    // Ids named by the report may be unknown or no longer Done. Skipping them keeps reopened to
    // the issues this call really changed.
    if (issue == nullptr || issue->status != Status::Done) continue;
    issue->status = Status::Active;
    // An Active issue must not keep a closing time. Its landing facts are not cleared here, but it
    // no longer counts as landed, since the assessment and undone_issue_ids both require Done.
    issue->closed_at.reset();
    reopened.push_back(undone);
  }
  const std::string comment = fmt::format(
      "Reopened by olvet restore: this issue's landed commit was undone by restore commit {} (tree restored to {}; "
      "DEC-75 safe rewind).",
      report->restore_commit.substr(0, 8), report->target_commit.substr(0, 8));
  // The comment's result is dropped on purpose: a comment that can't be added does not stop the
  // reopening from being saved.
  for (const auto& reopened_id : reopened) (void)service::add_comment_by_id(ws.issues, reopened_id, "", comment);
  if (!reopened.empty()) {
    // A failed save returns before the publish step. The restore commit stays on the branch, so
    // the error names it and the ids whose reopening was not stored.
    if (auto saved = ws.save(); !saved) {
      return base::reworded(saved.error(), fmt::format("restore commit {} exists, but reopening {} failed: {}",
                                     report->restore_commit.substr(0, 8), fmt::join(reopened, ", "), saved.message()));
    }
  }
  const auto published = integration::publish_main_and_store_with_timeout(
      *repo, integration::integration_branch_or_default(*repo), store::store_push_timeout());
  // The status is RESTORED whether or not the publish succeeded; only the publish text tells the
  // difference.
  return RestoreApplyVerdict{"RESTORED",
                             std::string(id),
                             report->target_commit,
                             preview->expected_head,
                             report->restore_commit,
                             std::move(reopened),
                             {},
                             publish_text(published)};
}

}  // namespace olvet::model::gates
