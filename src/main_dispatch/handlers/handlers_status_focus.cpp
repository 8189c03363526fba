/*
 * Picks the command that the status report recommends for the issue in focus, with the alert or
 * blockage that goes with it. focus_and_next_command resolves the focus id, loads that issue whole
 * and passes it with its worktree state to advise_focus; without an issue to advise on, it falls
 * back to the plan command and the accepted decisions. advise_focus builds the FocusReport,
 * derives the alert from it, then walks one ordered chain of cases. The plan is asked through a
 * callback, which runs only in the last case.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/enum_words.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/main_dispatch/handlers/handlers_status_rules.hpp"
#include "src/model/cli/plan_ops.hpp"
#include "src/model/focus.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers::handlers_status {

namespace {

namespace fs = std::filesystem;
namespace cv = model::service::contract_validation;
using model::model_types::Issue;
using model::model_types::Status;

// Missing fields keep the order of the field list, and the blocked reason later prints them in
// that order.
ContractView contract_view(std::string_view text, const cv::ContractFields& fields) {
  ContractView view;
  for (const auto field : fields) {
    if (!cv::field_present(text, field)) view.missing.emplace_back(field);
  }
  view.complete = view.missing.empty();
  return view;
}

std::string joined(const std::vector<std::string>& names) { return fmt::format("{}", fmt::join(names, ", ")); }

// The pointer points into the vector, so it holds only until the vector is changed; null means
// that no issue has this id.
const Issue* find_issue(const std::vector<Issue>& issues, std::string_view id) {
  const auto found = std::find_if(issues.begin(), issues.end(), [&](const Issue& i) { return i.id == id; });
  return found == issues.end() ? nullptr : &*found;
}

// Decomposed, not itself Done, and every child names a Done issue.
bool umbrella_ready(const Issue& issue, const std::vector<Issue>& issues) {
  // The empty check is needed because all_of is true for an empty list, which would make every
  // undecomposed issue ready.
  if (issue.decomposed_into.empty() || issue.status == Status::Done) return false;
  return std::all_of(issue.decomposed_into.begin(), issue.decomposed_into.end(), [&](const std::string& child) {
    const Issue* found = find_issue(issues, child);
    // A child id that matches no loaded issue counts as not done.
    return found != nullptr && found->status == Status::Done;
  });
}

// Only an Active issue in a repository without its worktree raises an alert; NotGitRepo is a
// different state and stays silent.
std::optional<LifecycleAlert> lifecycle_alert(const Issue& issue, const FocusReport& focus) {
  if (issue.status != Status::Active || !std::holds_alternative<WorktreeState::None>(focus.worktree.value)) {
    return std::nullopt;
  }
  // The Resolution Contract alone separates the two alerts; the scope contract has no part in it.
  if (!focus.resolution.complete) {
    return LifecycleAlert{issue.id, "unstarted_focus",
                          fmt::format("{} is the ACTIVE focus but execution has not begun — no execution worktree. "
                                      "Begin through the lifecycle, never with raw git (DEC-107).",
                                      issue.id),
                          fmt::format("olvet start {}", issue.id)};
  }
  return LifecycleAlert{issue.id, "stranded_resolved",
                        fmt::format("{} is ACTIVE with a complete Resolution Contract but no execution worktree — "
                                    "work was completed outside the start→done lifecycle (DEC-107). Reconcile it; "
                                    "do not leave it ACTIVE or repeat the bypass.",
                                    issue.id),
                        fmt::format("olvet done {}", issue.id)};
}

}  // namespace

WorktreeState worktree_state(const std::optional<fs::path>& repository, std::string_view issue_id) {
  if (!repository) return {WorktreeState::NotGitRepo{}};
  const fs::path dir = *repository / ".olvet" / "worktrees" / issue_id;
  std::error_code ec;
  const auto st = fs::status(dir, ec);
  // The error_code overload does not throw, so a path that cannot be examined reads as None, just
  // like an absent one. Existence is the whole test: a plain file there also counts as Present.
  if (ec || !fs::exists(st)) return {WorktreeState::None{}};
  return {WorktreeState::Present{dir.string()}};
}

// For example, key "web" and issue "A-1" give "olvet start web/A-1", while the local key gives
// "olvet start A-1".
std::string start_command(std::string_view project_key, std::string_view issue_id) {
  if (project_key == model::plan::kLocalKey) return fmt::format("olvet start {}", issue_id);
  return fmt::format("olvet start {}/{}", project_key, issue_id);
}

FocusAdvice advise_focus(const Issue& issue, const std::vector<Issue>& issues, WorktreeState worktree,
                         const std::function<std::string()>& next_from_plan) {
  FocusAdvice advice;
  // The initialisers are positional and must follow the field order of FocusReport. The worktree
  // is moved in here, so later code reads focus.worktree and not the parameter.
  FocusReport focus{issue.id,
                    issue.title,
                    std::string(base::enum_words::label(issue.status)),
                    std::move(worktree),
                    contract_view(issue.description, cv::SCOPE_CONTRACT_FIELDS),
                    contract_view(issue.resolution, cv::RESOLUTION_CONTRACT_FIELDS),
                    umbrella_ready(issue, issues)};
  advice.lifecycle_alert = lifecycle_alert(issue, focus);
  const bool present = std::holds_alternative<WorktreeState::Present>(focus.worktree.value);
  const std::string land = fmt::format("olvet land {}", issue.id);

  // The order of the cases matters: Done wins even when a worktree is still present.
  if (issue.status == Status::Done) {
    advice.recommended_next = "olvet plan next";
  } else if (advice.lifecycle_alert && advice.lifecycle_alert->state == "stranded_resolved") {
    advice.recommended_next = fmt::format("olvet done {}", issue.id);
  } else if (present && !focus.scope.complete) {
    // Scope is tested before resolution, so with both incomplete only the scope gap is reported.
    // Missing fields "A" and "B" end the reason with "missing A, B".
    advice.recommended_next = fmt::format("olvet edit {} --description-file <file>", issue.id);
    advice.blocked =
        BlockedReport{{land}, fmt::format("scope contract incomplete: missing {}", joined(focus.scope.missing))};
  } else if (present && !focus.resolution.complete) {
    advice.recommended_next = fmt::format("olvet show {}", issue.id);
    advice.blocked = BlockedReport{
        {land}, fmt::format("resolution contract incomplete: missing {}", joined(focus.resolution.missing))};
  } else if (present) {
    advice.recommended_next = land;
  } else {
    // Reached without a present worktree, also under an "unstarted_focus" alert: the plan then
    // picks the command, and the start command stands in the alert's recovery.
    advice.recommended_next = next_from_plan();
  }
  // Moved last, because the cases above still read the contracts.
  advice.focus = std::move(focus);
  return advice;
}

FocusAdvice focus_and_next_command(model::workspace::Workspace& ws, const model::plan::AllPlans& healed,
                                   const fs::path& root, const std::optional<fs::path>& repository,
                                   const std::optional<std::string>& explicit_focus) {
  // An empty plan stands in when no active plan is named, or when its id is unknown or archived,
  // so the pointer is never null.
  static const model::plan::Plan no_plan;
  const model::plan::Plan* active = &no_plan;
  if (healed.active_plan_id) {
    for (const auto& named : healed.named_plans) {
      if (!named.archived && named.id == *healed.active_plan_id) {
        active = &named.plan;
        break;
      }
    }
  }
  const auto focus_id = model::focus::resolve_current_focus_issue_id(explicit_focus, ws.issues, *active);
  // The focus's contracts are read from its whole record.
  if (focus_id) (void)ws.load_whole_issue(*focus_id);
  // Looked up after the whole record is loaded, since the pointer refers into ws.issues. The
  // load's result is dropped, so this lookup alone decides whether there is a focus.
  const Issue* issue = focus_id ? find_issue(ws.issues, *focus_id) : nullptr;
  if (issue == nullptr) {
    FocusAdvice advice;
    advice.recommended_next = "olvet plan next";
    advice.governing_decisions = model::service_decisions::governing_decision_refs(
        model::service_decisions::accepted_live_decisions(ws.decisions));
    return advice;
  }
  // The callback captures by reference, which holds because advise_focus calls it before returning
  // and does not keep it.
  auto advice = advise_focus(*issue, ws.issues, worktree_state(repository, issue->id), [&] {
    const auto next = model::cli::plan_ops::plan_next(root, &ws.issues);
    return next ? start_command(next->project_key, next->issue_id) : std::string("olvet plan next");
  });
  // advise_focus leaves the governing decisions empty, so they are filled in here.
  advice.governing_decisions = model::service_decisions::governing_decisions_for_issue(ws.decisions, *issue);
  return advice;
}

}  // namespace olvet::main_dispatch::handlers::handlers_status
