#include "src/model/id_collisions.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/git_remote/store_ids.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/store_join.hpp"
#include "src/model/workspace.hpp"
#include "src/model/write_turn.hpp"

namespace olvet::model::id_collisions {

namespace fs = std::filesystem;
namespace store = git_remote::store;
using Outcome = store::StoreSyncOutcome;

namespace {

constexpr int kRounds = 3;  // each round meets an issue filed on origin during the one before
constexpr std::string_view kRenumberMessage = "chore(olvet): renumber issues filed under ids taken on origin";

// The highest number of each category among origin's issue record files.
base::Result<std::map<std::string, std::uint32_t>> highest_on_origin(const fs::path& root) {
  std::map<std::string, std::uint32_t> highest;
  auto listed = git_remote::store_children::run_direct(git_remote::runtime::plain_git(
      root, {"ls-tree", "--name-only", std::string(store::remote_tracking_store_ref), ".olvet/records/issues/"}));
  if (!listed.ok()) return listed.error();
  if (!listed->success()) return highest;  // origin holds no issues yet
  std::string_view rest = listed->out;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t slash = line.rfind('/');
    if (slash != std::string_view::npos) line = line.substr(slash + 1);
    if (!line.ends_with(".rec")) continue;
    line.remove_suffix(4);
    if (const auto parsed = model_ids::parse_categorical_issue_id(line)) {
      auto& top = highest[parsed->first];
      top = std::max(top, parsed->second);
    }
  }
  return highest;
}

}  // namespace

base::Result<std::vector<Renumbered>> renumber_local_issues(const fs::path& root,
                                                            const std::vector<std::string>& record_paths) {
  std::vector<Renumbered> renumbered;
  if (record_paths.empty()) return renumbered;
  auto highest = highest_on_origin(root);
  if (!highest.ok()) return highest.error();
  auto ws = workspace::Workspace::load(root);
  if (!ws.ok()) return ws.error();
  for (const auto& issue : ws->issues) {
    if (const auto parsed = model_ids::parse_categorical_issue_id(issue.id)) {
      auto& top = (*highest)[parsed->first];
      top = std::max(top, parsed->second);
    }
  }
  std::set<std::string> files;
  for (const std::string& path : record_paths) files.insert(fs::path(path).filename().string());
  std::vector<std::string> ids;
  for (const auto& issue : ws->issues) {
    if (files.count(project_store::shard::safe_filename(issue.id) + ".rec") != 0U) ids.push_back(issue.id);
  }
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) {
    const auto parsed = model_ids::parse_categorical_issue_id(id);
    if (!parsed) continue;
    const std::uint32_t number = ++(*highest)[parsed->first];
    const std::string next = fmt::format("{}-{:02}", parsed->first, number);
    if (auto renamed = service::rename_issue_id(ws->issues, id, next); !renamed.ok()) return renamed.error();
    renumbered.push_back({id, next});
  }
  if (renumbered.empty()) return renumbered;
  if (auto saved = ws->save(); !saved.ok()) return saved.error();
  for (const Renumbered& r : renumbered) {
    auto plans = plan::AllPlans::rename_issue_everywhere(root, plan::kLocalKey, r.from, r.to);
    if (!plans.ok()) return plans.error();
  }
  return renumbered;
}

std::string renumbered_line(const Renumbered& renumbered) {
  return fmt::format(
      "Note: {0} was filed on origin by another clone meanwhile (a different issue); this clone's {0} is now {1}.",
      renumbered.from, renumbered.to);
}

base::Result<Published> publish_keeping_both(const fs::path& root, std::string_view message) {
  auto outcome = store::publish_store_mutation(root, message);
  if (!outcome.ok()) return outcome.error();
  Published published{std::move(*outcome), {}};
  for (int round = 1; round <= kRounds; ++round) {
    const auto* conflict = std::get_if<Outcome::Conflict>(&published.outcome.value);
    if (conflict == nullptr) break;
    auto colliding = git_remote::store_ids::colliding_issue_records(root, conflict->paths);
    if (!colliding.ok()) return colliding.error();
    if (colliding->empty()) break;
    auto renumbered = renumber_local_issues(root, *colliding);
    if (!renumbered.ok()) return renumbered.error();
    if (renumbered->empty()) break;
    published.renumbered.insert(published.renumbered.end(), renumbered->begin(), renumbered->end());
    auto again = store::publish_store_mutation(root, message);
    if (!again.ok()) return again.error();
    published.outcome = std::move(*again);
  }
  return published;
}

base::Result<Resolved> resolve_keeping_both(const fs::path& root, store::StoreConflictSide side) {
  // Two stores started apart are joined, not resolved record by record.
  auto joined = store_join::join_if_started_apart(root, side);
  if (!joined.ok()) return joined.error();
  if (*joined) return std::move(**joined);
  Resolved resolved;
  auto conflicts = store::store_conflict_paths(root);  // fetches origin's tip
  if (!conflicts.ok()) return conflicts.error();
  auto colliding = git_remote::store_ids::colliding_issue_records(root, *conflicts);
  if (!colliding.ok()) return colliding.error();
  if (!colliding->empty()) {
    auto published = publish_keeping_both(root, kRenumberMessage);
    if (!published.ok()) return published.error();
    resolved.renumbered = std::move(published->renumbered);
    // Renumbering joined the two tips unless other records conflict too.
    if (!std::holds_alternative<Outcome::Conflict>(published->outcome.value)) {
      resolved.report = store::StoreResolveReport{std::move(published->outcome), {}, {}};
      return resolved;
    }
  }
  auto report = store::resolve_store_conflict(root, side);
  if (!report.ok()) return report.error();
  resolved.report = std::move(*report);
  return resolved;
}

base::Result<Filed> file_issue(const fs::path& root, model_types::Issue issue, std::string_view message) {
  const auto turn = write_turn::take(root, write_turn::kWindowAttempts);
  const auto holds_id = [&](const workspace::Workspace& ws) {
    return std::any_of(ws.issues.begin(), ws.issues.end(), [&](const auto& i) { return i.id == issue.id; });
  };
  auto before = workspace::Workspace::load(root);
  if (!before.ok()) return before.error();
  const bool held_here = holds_id(*before);  // refused below as already there
  git_remote::store_ids::catch_up_with_origin(root);
  auto ws = workspace::Workspace::load(root);
  if (!ws.ok()) return ws.error();
  const auto parsed = model_ids::parse_categorical_issue_id(issue.id);
  if (parsed && !held_here && holds_id(*ws)) {
    // Filed on origin meanwhile: this issue takes the next id free.
    auto next = ws->allocate_issue_id(parsed->first);
    if (!next.ok()) return next.error();
    issue.id = std::move(*next);
  }
  std::string id = issue.id;
  auto saved = workspace::Workspace::persist_created_issue(root, std::move(issue));
  if (!saved.ok()) return saved.error();
  auto published = publish_keeping_both(root, message);
  if (!published.ok()) return published.error();
  if (published->renumbered.empty()) return Filed{std::move(id), std::move(*saved), std::move(*published)};
  for (const Renumbered& r : published->renumbered) {
    if (r.from == id) {
      id = r.to;
      break;
    }
  }
  auto reloaded = workspace::Workspace::load(root);
  if (!reloaded.ok()) return reloaded.error();
  workspace::single_record::IssuesWithPlans now{std::move(reloaded->issues), plan::AllPlans::load(root)};
  return Filed{std::move(id), std::move(now), std::move(*published)};
}

}  // namespace olvet::model::id_collisions
