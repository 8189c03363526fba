/*
 * Changes the status of one issue from the command line and holds the checks that guard the start
 * of work. Activation must pass the scope contract check and then the plan order check before the
 * patch is applied and saved; other statuses skip both, and Done is refused in favour of `olvet
 * land`. The list of active issues is taken before and after the change, so that the command can
 * tell which issues gained or lost that status. What follows the save can only warn, as the new
 * status is already stored.
 */
#include <algorithm>

#include <fmt/format.h>

#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/cli/support.hpp"
#include "src/model/focus.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/service/update.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
namespace cv = model::service::contract_validation;
using entry::print_err;
using entry::print_out;
using model::model_types::Issue;
using model::model_types::Status;

namespace {

// The pointer leads into the given vector, so it holds only as long as that vector lives and is
// not resized; null means that no issue has the id.
const Issue* find_issue(const std::vector<Issue>& issues, std::string_view id) {
  const auto found = std::find_if(issues.begin(), issues.end(), [&](const Issue& issue) { return issue.id == id; });
  return found == issues.end() ? nullptr : &*found;
}

std::vector<std::string> active_set(const std::vector<Issue>& issues) {
  std::vector<std::string> ids;
  for (const auto& issue : issues) {
    if (issue.status == Status::Active) ids.push_back(issue.id);
  }
  return ids;
}

std::string joined(const std::vector<std::string>& items) { return fmt::format("{}", fmt::join(items, ", ")); }

bool contains(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// The repository's current commit, bounded by the local git time limit and with no lock
// held: a hung git must not hang the command; a time-out gives no base commit.
std::optional<std::string> current_head(const fs::path& root) {
  namespace rt = model::git_remote::runtime;
  // A probe that did not finish and a git that exited with an error, as in a repository without
  // commits, both end as "no commit", so activation goes on without a base.
  const auto finished = rt::bounded_probe(root, {"rev-parse", "HEAD"});
  if (!finished || !finished->success()) return std::nullopt;
  // The trim removes the newline that git prints after the hash; without it the newline would be
  // stored as part of the base commit.
  return base::unicode::trim(base::unicode::to_valid_utf8(finished->out));
}

}  // namespace

// Compares the two lists by membership, so order does not matter, and prints nothing when they
// hold the same ids. From A to B it prints "Active issue is now: B (demoted from active: A).";
// from A to an empty list the current issue reads "none".
void print_active_transition(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::vector<std::string> demoted;
  for (const auto& id : before) {
    if (!contains(after, id)) demoted.push_back(id);
  }
  const bool none_new = std::all_of(after.begin(), after.end(), [&](const auto& id) { return contains(before, id); });
  if (none_new && demoted.empty()) return;
  const std::string current = after.empty() ? std::string("none") : joined(after);
  if (!demoted.empty()) {
    print_out(fmt::format("Active issue is now: {} (demoted from active: {}).\n", current, joined(demoted)));
  } else {
    print_out(fmt::format("Active issue is now: {}.\n", current));
  }
}

// Looks for each field of the contract in the description and names all the missing ones in one
// message, so the user can fill them in one edit. An unknown id passes, which leaves the verdict
// on it to the update in `run_set`.
bool scope_contract_allows_begin(const std::vector<Issue>& issues, std::string_view id) {
  const Issue* issue = find_issue(issues, id);
  if (issue == nullptr) return true;
  std::vector<std::string> missing;
  for (const auto field : cv::SCOPE_CONTRACT_FIELDS) {
    if (!cv::field_present(issue->description, field)) missing.emplace_back(field);
  }
  if (missing.empty()) return true;
  print_err(fmt::format("Cannot begin {0}: incomplete Scope Contract.\nMissing:\n{1}\n\nFill it before starting work:\n"
                        "  olvet edit {0} --description-file <file>\n",
                        id, cv::missing_fields_report(issue->description, missing)));
  return false;
}

// Refuses an issue that has unfinished dependencies, and otherwise makes sure that some plan holds
// it. It loads the workspace itself, so it judges what is stored and not the caller's copy.
bool plan_order_allows_begin(const fs::path& root, std::string_view id) {
  const auto ws = load_workspace(root);
  const Issue* issue = find_issue(ws.issues, id);
  if (issue == nullptr) return true;
  const auto unfinished = model::plan::unresolved_plan_dependencies(
      model::plan::kLocalKey, *issue, [&](std::string_view, std::string_view dep) -> std::optional<Status> {
        const Issue* found = find_issue(ws.issues, dep);
        // No status for a dependency that is not in this workspace; how that counts is decided by
        // unresolved_plan_dependencies.
        if (found == nullptr) return std::nullopt;
        return found->status;
      });
  if (!unfinished.empty()) {
    print_err(fmt::format("Cannot begin {0}: blocked by unfinished {1}: {2}.\nFinish the blocker(s) first, or drop the "
                          "edge with `olvet edit {0} --depends-on <ids|none>`.\n",
                          id, unfinished.size() == 1 ? "dependency" : "dependencies", joined(unfinished)));
    return false;
  }
  auto plans = model::plan::AllPlans::load(root);
  const auto holds = [&](const model::plan::Plan& plan) {
    return std::any_of(plan.entries.begin(), plan.entries.end(), [&](const auto& e) { return e.issue_id == id; });
  };
  // An entry in either the default plan or a named one is enough. Without this test an issue that
  // is already in a named plan would be added to the default plan as well.
  if (holds(plans.default_plan) ||
      std::any_of(plans.named_plans.begin(), plans.named_plans.end(), [&](const auto& p) { return holds(p.plan); })) {
    return true;
  }
  plans.default_plan.add(model::plan::kLocalKey, id);
  // The enrolment is a convenience, so a plan that cannot be saved gives a warning and the issue
  // may still begin.
  if (auto saved = plans.save(root); !saved.ok()) {
    print_err(fmt::format("Warning: could not enroll {} into Backlog: {}\n", id, saved.message()));
  }
  return true;
}

HandlerExit run_set(const fs::path& root, std::string_view id, std::string_view status_text) {
  auto ws = load_workspace(root);
  auto status = model::cli::support::parse_cli_status(status_text);
  if (!status.ok()) {
    print_err(fmt::format("Error: {}\n", status.message()));
    return 1;
  }
  if (*status == Status::Done) {
    print_err(fmt::format(
        "Error: Use `olvet land {}` to mark an issue done once it is accepted into the main branch\n", id));
    return 1;
  }
  const bool activate = *status == Status::Active;
  std::optional<std::string> base_commit;
  if (activate) {
    // Scope comes before plan order because the second check can write: an issue with an
    // incomplete contract is turned away before it is added to a plan.
    if (!scope_contract_allows_begin(ws.issues, id)) return 1;
    if (!plan_order_allows_begin(root, id)) return 1;
    base_commit = current_head(root);
  }
  // Must be taken before the update, which changes `ws.issues` in place; afterwards the demoted
  // issues could no longer be told.
  const auto before = active_set(ws.issues);
  model::service::IssuePatch patch;
  patch.status = *status;
  // The patch carries a base commit only when git gave one, so a failed probe puts no empty value
  // into it.
  if (activate && base_commit) patch.base_commit = base_commit;
  if (auto updated = model::service::update_issue_by_id(ws.issues, id, patch); !updated.ok()) {
    print_err(fmt::format("Error: {}\n", updated.message()));
    return 1;
  }
  if (auto saved = ws.save(); !saved.ok()) {
    print_err(fmt::format("Error: {}\n", saved.message()));
    return 1;
  }
  print_out(fmt::format("Edited [{}]\n", id));
  print_active_transition(before, active_set(ws.issues));
  if (activate) {
    // The status is saved by now, so a focus that cannot be stored is a warning and does not
    // change the exit code.
    if (auto focused = model::focus::save_explicit_current_focus_issue_id(root, std::string(id)); !focused.ok()) {
      print_err(
          fmt::format("Warning: set active succeeded but could not set current focus: {}\n", focused.message()));
    }
    // Looked up again after the update, so the decisions are chosen for the issue as it now
    // stands; without an issue the general card is used.
    const Issue* issue = find_issue(ws.issues, id);
    const auto card = issue != nullptr
                          ? model::service_decisions::governing_decisions_card_for_issue(ws.decisions, *issue)
                          : model::service_decisions::governing_decisions_card(ws.decisions);
    if (card) print_out(fmt::format("\n{}\n", *card));
  }
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
