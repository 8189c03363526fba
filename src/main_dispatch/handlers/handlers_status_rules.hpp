// The rule steps of the status report, apart from where their inputs come from: the store
// sync table, the urgent review, the hotfix-free focus advice and the worktree probe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/datetime.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/model/model_types.hpp"
#include "src/model/publish_state.hpp"

namespace olvet::model::plan {
struct AllPlans;
}

namespace olvet::main_dispatch::handlers::handlers_status {

// "local_only", "verified", "behind" or "unverified".
std::string_view currency_name(model::publish_state::StoreCurrency currency);

// The publication state of the store ref from the first "store" publish line, whether
// `origin` exists, the store's currency (local only without the remote), the stale
// threshold in minutes (used only with a store line) and the current time.
StoreSyncReport store_sync_report(const std::optional<PublishLine>& store_line, bool remote_exists,
                                  model::publish_state::StoreCurrency currency, std::uint64_t stale_after_minutes,
                                  const base::datetime::DateTime& now);

// Urgent Active or Backlog issues that are not shelved, ready or blocked by their
// dependencies; the ready ones in review order.
UrgentReviewReport urgent_review(const std::vector<model::model_types::Issue>& issues);

// What the focus step fills in the report.
struct FocusAdvice {
  std::optional<FocusReport> focus;
  std::string recommended_next;
  std::optional<BlockedReport> blocked;
  std::optional<LifecycleAlert> lifecycle_alert;
  std::vector<model::service_decisions::GoverningDecisionRef> governing_decisions;

  friend bool operator==(const FocusAdvice&, const FocusAdvice&) = default;
};

// "not_git_repo" without a repository; "present" when <repository>/.olvet/worktrees/<id>
// can be examined, else "none".
WorktreeState worktree_state(const std::optional<std::filesystem::path>& repository, std::string_view issue_id);

// "olvet start {}" for a "local" item, "olvet start {}/{}" for another project's.
std::string start_command(std::string_view project_key, std::string_view issue_id);

// The advice for a focus issue with its worktree state; `issues` are the workspace's (for
// the umbrella's children). `next_from_plan` is asked only when no earlier rule decides.
// Governing decisions are left empty.
FocusAdvice advise_focus(const model::model_types::Issue& issue, const std::vector<model::model_types::Issue>& issues,
                         WorktreeState worktree, const std::function<std::string()>& next_from_plan);

// The whole focus step over the loaded workspace, the healed plans and the explicit focus
// recorded in the store's metadata.
FocusAdvice focus_and_next_command(model::workspace::Workspace& ws, const model::plan::AllPlans& healed,
                                   const std::filesystem::path& root,
                                   const std::optional<std::filesystem::path>& repository,
                                   const std::optional<std::string>& explicit_focus);

}  // namespace olvet::main_dispatch::handlers::handlers_status
