// The hotfix gate: an enumerated change made directly on the integration branch of the
// primary checkout, committed on its own and recorded as a Done fix issue.
#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"
#include "src/model/commit_message.hpp"
#include "src/model/current_person.hpp"
#include "src/model/gates.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/model_time.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/creation.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::gates {

namespace fs = std::filesystem;
namespace cw = git_remote::claims_worktree;
namespace runtime = git_remote::runtime;
namespace sc = scope_check;
using model_types::Issue;
using model_types::Status;

namespace {

bool invalid_entry(std::string_view entry) { return !base::repo_paths::stays_inside(entry); }

// The acting person of the live-work check: the current person when registered, else the
// only registered person, else nobody (no fallback to the git user name).
std::optional<std::string> live_work_person(const workspace::Workspace& ws, const fs::path& repo) {
  const auto registered = [&](std::string_view id) {
    return std::any_of(ws.people.begin(), ws.people.end(),
                       [&](const model_types::Person& p) { return p.user_id == id; });
  };
  // A current person who is not registered in this project is passed over, and the next rule
  // decides.
  if (auto current = current_person::load_current_person(repo); current && registered(*current)) return current;
  if (ws.people.size() == 1) return ws.people.front().user_id;
  return std::nullopt;
}

// Keeps a hotfix from bypassing unfinished work: it refuses while the acting person owns an Active
// or Backlog issue whose worktree is still on disk. When no acting person can be told, there is
// nobody to check and the hotfix goes on.
base::Status refuse_live_work(const workspace::Workspace& ws, const fs::path& repo) {
  const auto person = live_work_person(ws, repo);
  if (!person) return base::ok();
  std::vector<std::pair<std::string, fs::path>> live;
  for (const auto& issue : ws.issues) {
    if (issue.owner_id != person || (issue.status != Status::Active && issue.status != Status::Backlog)) continue;
    const auto worktree = execution_worktree(repo, issue.id);
    std::error_code ec;
    // The worktree counts as live only if its .git entry exists, whether file or directory. With
    // the error code nothing is thrown, and an entry that cannot be examined counts as absent.
    if (worktree && fs::exists(fs::symlink_status(*worktree / ".git", ec))) live.emplace_back(issue.id, *worktree);
  }
  if (live.empty()) return base::ok();
  // Pairs compare by id first, so the refusal names the same issue whatever the order of the
  // store. The order is textual: ISS-10 comes before ISS-9.
  const auto first = std::min_element(live.begin(), live.end());
  return base::error(fmt::format(
      "hotfix refused: issue {0} owned by the current person has live work in '{1}'; finish that issue through olvet "
      "done {0}, or use olvet resolve {0} followed by olvet done {0} when the work already shipped",
      first->first, first->second.string()));
}

// Asks git afresh on every call. hotfix calls it once before its slower work and again right
// before staging.
base::Status require_exact_now(const fs::path& repo, const std::vector<std::string>& files) {
  auto dirty = cw::dirty_tracked_paths(repo);
  if (!dirty.ok()) return dirty.error();
  return require_exact_hotfix_files(files, *dirty);
}

}  // namespace

void to_json(base::json::Json& out, const HotfixVerdict& verdict) {
  out = base::json::Json::object();
  out["status"] = verdict.status;
  out["id"] = verdict.id;
  out["commit"] = verdict.commit;
  out["files"] = verdict.files;
  out["published"] = verdict.published;
  // unpublished, scope, advisories and nag are written only when they hold something; the keys
  // above are present in every verdict.
  if (verdict.unpublished) out["unpublished"] = *verdict.unpublished;
  if (verdict.scope) to_json(out["scope"], *verdict.scope);
  if (!verdict.advisories.empty()) out["advisories"] = verdict.advisories;
  if (!verdict.nag.empty()) {
    auto& nags = out["nag"] = base::json::Json::array();
    for (const auto nag : verdict.nag) nags.push_back(std::string(base::enum_words::word(nag)));
  }
}

// Brings the sent paths into one spelling, so they can be compared as plain strings with git's
// list. Blanks around them are cut, backslashes become slashes and one leading "./" goes:
// ".\src\a.cpp" and "src/a.cpp" both end as "src/a.cpp" and count once. One invalid path refuses
// the whole list.
base::Result<std::vector<std::string>> normalize_hotfix_files(const std::vector<std::string>& files) {
  std::vector<std::string> out;
  for (const auto& sent : files) {
    std::string entry(base::unicode::trim_view(sent));
    std::replace(entry.begin(), entry.end(), '\\', '/');
    const bool was_empty = entry.empty();
    if (entry.size() > 1 && entry.starts_with("./")) entry.erase(0, 2);
    // Quotes the path as the caller sent it, not the rewritten form, so it can be found in the
    // request.
    if (was_empty || invalid_entry(entry)) return base::error(fmt::format("invalid hotfix file path '{}'", sent));
    out.push_back(std::move(entry));
  }
  // unique removes only neighbours that are equal, so the sort has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.empty()) return base::error("hotfix requires at least one enumerated tracked file");
  return out;
}

// Both lists must hold the same paths. With files a and b and dirty paths b and c, c is reported
// as outside files[] and a as not dirty, both in one message. The comparison is by exact text, so
// files should already be normalized.
base::Status require_exact_hotfix_files(const std::vector<std::string>& files, const std::vector<std::string>& dirty) {
  const auto missing_from = [](const std::vector<std::string>& from, const std::vector<std::string>& in) {
    // The views point into the vector passed as from, which outlives them here because both lists
    // belong to the caller.
    std::vector<std::string_view> out;
    for (const auto& entry : from) {
      if (std::find(in.begin(), in.end(), entry) == in.end()) out.push_back(entry);
    }
    return out;
  };
  const auto outside = missing_from(dirty, files);
  const auto unlisted = missing_from(files, dirty);
  if (outside.empty() && unlisted.empty()) return base::ok();
  std::vector<std::string> parts;
  if (!outside.empty()) parts.push_back(fmt::format("dirty tracked files outside files[]: {}", fmt::join(outside, ", ")));
  if (!unlisted.empty()) {
    parts.push_back(fmt::format("files[] entries are not dirty tracked files: {}", fmt::join(unlisted, ", ")));
  }
  return base::error(fmt::format("{}", fmt::join(parts, "; ")));
}

// Returns the text to report, with the original error first and a failed restore appended, so that
// neither hides the other. tree must be a snapshot taken before anything was staged.
std::string restore_hotfix_index(const fs::path& repo_root, std::string_view tree, std::string error) {
  if (auto restored = cw::restore_index_tree(repo_root, tree); !restored) {
    return fmt::format("{}; restoring the hotfix index also failed: {}", error, restored.message());
  }
  return error;
}

// Runs in three stretches. Up to the staging, a refusal leaves index and history alone. From
// staging to commit, a failure puts the earlier index back. Once the commit exists it is not
// undone: a failure to record it is returned as an error, and a failure to publish it only shows
// in the verdict.
base::Result<HotfixVerdict> hotfix(const fs::path& path, HotfixInput input) {
  const auto repo_found = runtime::find_repo_root(path);
  if (!repo_found.ok()) return repo_found.error();
  const fs::path repo = *repo_found;
  const std::string integration = git_remote::integration::integration_branch_or_default(repo);
  const auto branch = cw::current_branch_name(repo);
  // A detached HEAD has no branch name, and the commit would then belong to no branch that could
  // be published.
  if (!branch) return base::error("hotfix requires the primary checkout to be on its integration branch, not detached");
  if (*branch != integration) {
    return base::error(fmt::format("hotfix requires the primary checkout on '{}', but it is on '{}'", integration, *branch));
  }
  auto loaded = workspace::Workspace::load_with_recorded_timestamps(repo);
  if (!loaded.ok()) return loaded.error();
  workspace::Workspace& ws = *loaded;
  if (auto s = refuse_live_work(ws, repo); !s) return s.error();

  auto files = normalize_hotfix_files(input.files);
  if (!files.ok()) return files.error();
  if (auto s = require_exact_now(repo, *files); !s) return s.error();
  // The scope measurement and the commit both use this one reading of HEAD, so the change is
  // measured against the same parent it is committed on.
  const auto head = runtime::head_sha(repo);
  if (!head) return base::error("could not resolve HEAD before hotfix");
  // Taken before the staging below, as it is what restore_hotfix_index returns to. It keeps
  // whatever the user had staged already.
  const auto index_snapshot = cw::index_tree(repo);
  if (!index_snapshot.ok()) return index_snapshot.error();

  // The four answers are joined under the contract's headings and checked as one text, the same
  // text that is later stored as the issue's resolution.
  const std::string resolution = fmt::format(
      "**What changed:** {}\n\n**Why:** {}\n\n**Verification:** {}\n\n**Handoff:** {}",
      base::unicode::trim_view(input.what_changed), base::unicode::trim_view(input.why),
      base::unicode::trim_view(input.verification), base::unicode::trim_view(input.handoff));
  if (const auto contract = service::contract_validation::validate_resolution_contract(resolution); !contract.complete) {
    return base::error(fmt::format("Resolution Contract incomplete (missing: {})", fmt::join(contract.missing, ", ")));
  }
  std::optional<model_types::VersionImpactAssessment> impact;
  // An impact that is given is built and checked even in a project without version management. A
  // missing one is refused only when the project has a version_config.
  if (input.impact) {
    auto built = model_types::build_version_impact(*input.impact, std::move(input.impact_facts));
    if (!built.ok()) return built.error();
    impact = std::move(*built);
  } else if (ws.version_config) {
    return base::error("version-managed hotfix requires inline impact: none, patch, minor, or major");
  }

  // The issue is born Done but stays outside ws.issues until the commit exists, so a failure
  // before that leaves no record of a fix that never happened.
  auto built = service::build_issue(
      ws, service::NewIssueInput{std::move(input.title), "fix", {"hotfix"}, "", "issues-done.md", Status::Done});
  if (!built.ok()) return built.error();
  Issue issue = std::move(*built);
  issue.files = *files;
  issue.resolution = resolution;
  issue.closed_at = model_time::current_recorded_at();
  issue.version_impact = std::move(impact);
  // A person who cannot be resolved leaves completed_by unset and does not stop the hotfix.
  if (auto person = service_people::resolve_owner_person(ws); person.ok()) issue.completed_by = *person;

  // The tree may have moved since the first look.
  if (auto s = require_exact_now(repo, *files); !s) return s.error();
  auto staged = cw::stage_exact_tracked_paths(repo, *files);
  // A failed staging may already have changed part of the index, so it is put back here too.
  if (!staged.ok()) return base::error(restore_hotfix_index(repo, *index_snapshot, staged.message()));

  const sc::ScopeCheckResult measured =
      sc::check_scope_tree_with(repo, *head, *staged, scope_limits_for(sc::current_work_style(repo)));
  HotfixVerdict verdict;
  verdict.scope = scope_view(measured, std::string(scope_verdict_word(measured.verdict)));
  // Any verdict but Pass adds an advisory and the hotfix carries on; the completion gates, by
  // contrast, can block on size.
  if (measured.verdict != sc::ScopeVerdict::Pass) {
    verdict.advisories.push_back(fmt::format("hotfix scope measured {}: {} files across {} subsystems (warn-only, DEC-117)",
                                             verdict.scope->verdict, measured.file_count, measured.subsystem_count));
  }

  // The message is built from the issue, so its files, resolution and version impact must be
  // filled in by now.
  const std::string message = commit_message::synthesize_commit_message(issue);
  // Commits the staged tree that was just measured, on the HEAD read earlier. If that is refused,
  // the index returns to its snapshot and the edits stay in the files.
  if (auto made = cw::commit_worktree_staged(repo, message, *staged, *head); !made.ok()) {
    return base::error(restore_hotfix_index(repo, *index_snapshot, made.message()));
  }
  const auto commit = runtime::head_sha(repo);
  if (!commit) return base::error("hotfix commit succeeded but HEAD could not be resolved");

  // Copied before the issue is moved into the project; the plan, the messages and the verdict
  // still need the id.
  const std::string id = issue.id;
  ws.issues.push_back(std::move(issue));
  // The plan entry and the issue are saved in one call, so the record and its place in the default
  // plan go together.
  plan::AllPlans plans = plan::AllPlans::load(repo);
  plans.default_plan.add("local", id);
  if (auto s = ws.save_with_plans(plans); !s) {
    // The error names the commit because the fix is already in the local branch; running the
    // hotfix again would not find those files dirty.
    return base::error(
        fmt::format("hotfix commit {} exists locally, but recording DONE issue {} failed: {}", *commit, id, s.message()));
  }
  // Committed here only: the record goes to origin with the fix, in the push below. One
  // that conflicts with origin's stays committed here, and the push reports it unpublished.
  if (auto committed = git_remote::store::commit_store_locally(repo, fmt::format("chore(olvet): record hotfix {}", id));
      !committed.ok()) {
    return committed.error();
  }
  // Computed after the new issue was added, so this hotfix counts as well.
  verdict.nag = current_hotfix_nags(ws.issues);
  // Main and the store go to origin in one push, the store merged with origin's again
  // while only it moved on meanwhile: a teammate's store change never leaves the fix here.
  namespace integ = git_remote::integration;
  // The guard answers nullopt, which lets the push through: a hotfix has no earlier owner whose
  // claim could have changed on origin.
  const auto published = integ::publish_branch_commit(repo, integration, *commit,
                                                      [](const std::optional<std::string>&) { return std::nullopt; });
  // Needs both a call that worked and the Published outcome; a branch that moved on or a missing
  // origin leaves it false.
  verdict.published = published.ok() && std::holds_alternative<integ::BranchPublish::Published>(published->value);
  // A failed push is not returned as an error, since the fix and its record already exist locally.
  // The reason goes into the verdict instead.
  if (!published.ok()) {
    verdict.unpublished = published.message();
  } else if (std::holds_alternative<integ::BranchPublish::Moved>(published->value)) {
    verdict.unpublished = fmt::format("origin's {0} has commits this checkout lacks; bring them in (`git pull --rebase "
                                      "origin {0}`), then `olvet doctor --fix` publishes the fix and its record",
                                      integration);
  } else if (std::holds_alternative<integ::BranchPublish::NoRemote>(published->value)) {
    verdict.unpublished = "this repository has no origin";
  }
  // LANDED refers to the local commit and its record. Whether the fix also reached origin is told
  // by published and unpublished.
  verdict.status = "LANDED";
  verdict.id = id;
  verdict.commit = *commit;
  verdict.files = std::move(*files);
  return verdict;
}

}  // namespace olvet::model::gates
