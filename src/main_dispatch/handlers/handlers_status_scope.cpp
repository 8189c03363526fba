#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <unordered_set>
#include <utility>
#include <vector>

#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/store_index.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers::handlers_status {

namespace {

namespace fs = std::filesystem;
namespace store_index = model::project_store::store_index;
using model::project_store::issue_types::IssueRef;
using model::project_store::issue_types::IssueStatus;

// How many of the latest finished issues the hotfix reminder reads (its window), and one.
constexpr std::size_t kLatestDone = 16;

std::string_view ref_id(const IssueRef& ref) {
  if (const auto* local = std::get_if<IssueRef::Local>(&ref.value)) return local->issue_id;
  return std::get<IssueRef::Project>(ref.value).issue_id;
}

struct Finished {
  std::string key;
  std::string id;
};

}  // namespace

// What the report reads of the issues, besides their number: every issue a plan names,
// the focus, the first open issue, the urgent ones, the latest finished ones, those with
// a worktree, and every issue these depend on or are split into. Any larger set gives
// the same report.
std::optional<std::vector<std::string>> status_issue_ids(const store_index::IssueIndex& index, const fs::path& root,
                                                         const fs::path& store_root) {
  std::vector<std::string> ids;
  const auto plans = model::plan::AllPlans::load(root);
  for (const auto& entry : plans.default_plan.entries) ids.push_back(entry.issue_id);
  for (const auto& named : plans.named_plans) {
    for (const auto& entry : named.plan.entries) ids.push_back(entry.issue_id);
  }
  if (auto meta = model::project_store::container::load_meta(root); meta.ok()) {
    if (meta->metadata.current_focus_issue_id) ids.push_back(*meta->metadata.current_focus_issue_id);
  } else {
    return std::nullopt;
  }
  std::error_code ec;
  for (fs::directory_iterator it(store_root / ".olvet" / "worktrees", ec), end; !ec && it != end; it.increment(ec)) {
    ids.push_back(it->path().filename().string());
  }

  bool open_seen = false;
  std::vector<Finished> latest;
  const auto later = [](std::string_view key_a, std::string_view id_a, const Finished& b) {
    if (key_a != b.key) return key_a > std::string_view(b.key);
    return id_a > std::string_view(b.id);
  };
  index.each_brief([&](const store_index::BriefRow& row) {
    const bool open = row.status == IssueStatus::Active || row.status == IssueStatus::Backlog;
    if (open && !open_seen) {
      open_seen = true;
      ids.emplace_back(row.id);
    }
    if (row.labelled("urgent")) ids.emplace_back(row.id);
    if (row.status != IssueStatus::Done) return;
    const std::string_view key = row.closed_at ? *row.closed_at : row.recorded_at ? *row.recorded_at : std::string_view();
    if (latest.size() == kLatestDone && !later(key, row.id, latest.back())) return;
    const auto at = std::find_if(latest.begin(), latest.end(), [&](const Finished& f) { return later(key, row.id, f); });
    latest.insert(at, Finished{std::string(key), std::string(row.id)});
    if (latest.size() > kLatestDone) latest.pop_back();
  });
  for (auto& finished : latest) ids.push_back(std::move(finished.id));

  // Every issue these depend on, are split into or from, or are replaced by, to the end.
  std::unordered_set<std::string> seen;
  for (std::size_t next = 0; next < ids.size(); ++next) {
    if (!seen.insert(ids[next]).second) continue;
    const auto record = index.find(ids[next]);
    if (!record) continue;
    for (const auto& dep : record->depends_on) ids.emplace_back(ref_id(dep));
    for (const auto& child : record->decomposed_into) ids.emplace_back(ref_id(child));
    if (record->decomposed_from) ids.emplace_back(ref_id(*record->decomposed_from));
    if (record->superseded_by) ids.emplace_back(ref_id(*record->superseded_by));
  }
  return std::vector<std::string>(seen.begin(), seen.end());
}

base::Result<model::workspace::Workspace> status_workspace(model::opened_store::OpenedStore& store,
                                                           const fs::path& root) {
  return model::workspace::Workspace::load_briefs_of(
      store, [&](const store_index::IssueIndex& index) { return status_issue_ids(index, root, store.root); });
}

}  // namespace olvet::main_dispatch::handlers::handlers_status
