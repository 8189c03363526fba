/*
 * Holds the checks and limits shared by the gates, along with the reminders about hotfixes. Most
 * of it computes from the issue list it is handed; only the worktree lookup and the project's
 * scope limits read the disk. The hotfix part sorts finished issues by finish time, keeps a recent
 * window and judges that window alone, so older hotfixes stop counting as new work is finished.
 */
#include "src/model/gates.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "src/model/project_store/container.hpp"

namespace olvet::model::gates {

namespace fs = std::filesystem;
using model_types::Issue;

// ----- shared by the gates ----------------------------------------------------------------

Issue* find_issue(std::vector<Issue>& issues, std::string_view id) {
  const auto it = std::find_if(issues.begin(), issues.end(), [id](const Issue& issue) { return issue.id == id; });
  return it == issues.end() ? nullptr : &*it;
}

const Issue* find_issue(const std::vector<Issue>& issues, std::string_view id) {
  // Borrows the search of the other overload. The cast is sound because that search changes
  // nothing and its result becomes const again on return.
  return find_issue(const_cast<std::vector<Issue>&>(issues), id);
}

std::optional<fs::path> execution_worktree(const fs::path& repo_root, std::string_view issue_id) {
  namespace cw = git_remote::claims_worktree;
  // The id is checked before it is made part of a path.
  if (!cw::is_worktree_issue_id(issue_id)) return std::nullopt;
  fs::path path = cw::worktree_path(repo_root, issue_id);
  std::error_code ec;
  // The link itself is examined and not its target, so a dangling symbolic link still counts as
  // present. The `ec` form keeps a failed lookup from throwing.
  if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
  return path;
}

scope_check::ScopeLimits scope_limits_for(std::optional<scope_check::WorkStyle> style) {
  using scope_check::WorkStyle;
  // No recorded style is treated as Balanced, whose limits are returned after the switch.
  switch (style.value_or(WorkStyle::Balanced)) {
    case WorkStyle::Tight:
      return {2, 3, 3, 5};
    case WorkStyle::Generous:
      return {4, 8, 6, 12};
    case WorkStyle::Balanced:
      break;
  }
  return {3, 5, 5, 8};
}

scope_check::ScopeLimits project_scope_limits(const fs::path& root) {
  const auto meta = project_store::container::load_meta(root);
  // Metadata that does not load gives the same limits as a project with no style: 3, 5, 5, 8.
  return scope_limits_for(meta.ok() ? meta->work_style : std::nullopt);
}

bool completed_umbrella(const std::vector<Issue>& issues, const Issue& issue) {
  // The empty test is needed because `all_of` is true for an empty list, which would make an issue
  // that was never split look like a finished umbrella.
  if (issue.decomposed_into.empty() || issue.status == model_types::Status::Done) return false;
  return std::all_of(issue.decomposed_into.begin(), issue.decomposed_into.end(), [&](const std::string& child) {
    const Issue* found = find_issue(issues, child);
    // A child id that matches no issue counts as unfinished, so the umbrella stays incomplete.
    return found != nullptr && found->status == model_types::Status::Done;
  });
}

std::string version_impact_reason(std::string_view issue_id) {
  return fmt::format(
      "version impact required (DEC-128): this project is version-managed, so completion needs an agent-attested "
      "version-impact assessment before it can land. Record one, then complete again — MCP: olvet_version_assess "
      "(id:{0}, impact:<none|patch|minor|major>, facts:[...]); CLI: olvet version assess {0} --impact "
      "<none|patch|minor|major> --fact \"<hard fact>\". Choose the enum by the change's public-surface effect: none = "
      "no public/API/CLI/behavior change; patch = backward-compatible fix; minor = backward-compatible new "
      "capability; major = a breaking change. Every non-none impact needs at least one hard fact naming the exact "
      "changed surface (symbol, flag, endpoint, output). If the changed surface is unclear, use MORVEX (morvex "
      "diff-impact <base>, morvex region <file>) as evidence before choosing.",
      issue_id);
}

void contract_view_json(base::json::Json& out, const ContractView& view) {
  // Whatever `out` held before is discarded.
  out = base::json::Json::object();
  out["complete"] = view.complete;
  out["missing"] = view.missing;
}

// ----- hotfix nags ---------------------------------------------------------------------------

namespace {

bool is_hotfix(const Issue& issue) {
  return std::find(issue.labels.begin(), issue.labels.end(), "hotfix") != issue.labels.end();
}

// When the issue was finished: its close time, else its recorded time, else nothing.
std::string_view finish_key(const Issue& issue) {
  // The view points into the issue's own text, so the issue must outlive it. With neither time set
  // the key is empty, which sorts after every dated issue.
  if (issue.closed_at) return *issue.closed_at;
  if (issue.recorded_at) return *issue.recorded_at;
  return {};
}

constexpr std::size_t kWindow = 15;
constexpr std::size_t kFrequentHotfixes = 3;

}  // namespace

std::vector<HotfixNag> current_hotfix_nags(const std::vector<Issue>& issues) {
  std::vector<const Issue*> done;
  for (const auto& issue : issues) {
    if (issue.status == model_types::Status::Done) done.push_back(&issue);
  }
  // Newest first; among equal times the larger id first.
  std::stable_sort(done.begin(), done.end(), [](const Issue* a, const Issue* b) {
    // Times are compared as text, so this order follows the clock only where they share one
    // sortable format. Ids are text too: on equal times "A-9" comes before "A-10".
    const auto ka = finish_key(*a);
    const auto kb = finish_key(*b);
    if (ka != kb) return ka > kb;
    return a->id > b->id;
  });
  // Cut only after sorting, so the 15 kept are the newest.
  if (done.size() > kWindow) done.resize(kWindow);
  // The newest finished issue must itself be a hotfix; a single ordinary completion after a run of
  // them silences both nags.
  if (done.empty() || !is_hotfix(*done.front())) return {};

  std::vector<HotfixNag> nags;
  if (done.size() > 1 && is_hotfix(*done[1])) nags.push_back(HotfixNag::Consecutive);
  const auto hotfixes = std::count_if(done.begin(), done.end(), [](const Issue* i) { return is_hotfix(*i); });
  // The newest issue counts towards the three. Hotfix, ordinary, hotfix, hotfix gives Frequency
  // alone, while three hotfixes in a row give both nags.
  if (static_cast<std::size_t>(hotfixes) >= kFrequentHotfixes) nags.push_back(HotfixNag::Frequency);
  return nags;
}

}  // namespace olvet::model::gates
