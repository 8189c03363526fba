/*
 * Carries out the commands that move an issue through its ownership and completion states, and
 * prints what came of them. Start, finish, handoff and hotfix leave the change to one gate call
 * and translate its verdict into result lines or a failure. Takeover and verification load the
 * workspace, change it in memory and must save it themselves before the change lasts. Restore
 * makes a commit first, then reopens issues in a freshly loaded workspace, and publishes last.
 * Success is printed only after the step it reports has gone through.
 */
#include "src/main_dispatch/handlers/handlers_lifecycle.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/enum_words.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/model_time.hpp"
#include "src/model/ownership_transition.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
namespace gates = model::gates;
namespace integration = model::git_remote::integration;
namespace ve = main_cli::main_cli_verification;
using entry::print_err;
using entry::print_out;
using model::model_types::Issue;
using model::model_types::Status;

namespace {

// The first `n` characters of a commit id, or the whole id when it is not longer.
std::string short_commit(std::string_view commit, std::size_t n) { return std::string(commit.substr(0, n)); }

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  return fmt::format("{}", fmt::join(items, separator));
}

// A refused verdict prints its reasons on one line.
int refuse(const std::vector<std::string>& reasons) { return fail(joined(reasons, "; ")); }

}  // namespace

// ----- start --------------------------------------------------------------------------

HandlerExit run_start(const fs::path& root, std::string_view id) {
  // This snapshot predates the gate call and must live to the end of the function: `issue` points
  // into its list, and the decisions card is built from it.
  const auto ws = load_workspace(root);
  const Issue* issue = gates::find_issue(ws.issues, id);
  if (issue == nullptr) return fail(fmt::format("issue {} not found", id));
  // Both checks come before the gate, so a refusal here returns before anything is started. They
  // yield a plain 1 without going through fail.
  if (!scope_contract_allows_begin(ws.issues, id)) return 1;
  if (!plan_order_allows_begin(root, id)) return 1;
  auto verdict = gates::start(root, id);
  if (!verdict.ok()) return fail(verdict.error());
  // An ok verdict only means that the gate reached a decision. A refusal arrives as an ok verdict
  // with `blocked` set, so both tests must pass before success is printed.
  if (verdict->blocked) return refuse(verdict->reasons);

  // Only the exact status "ATTACHED" reads as a resume; every other status that is not blocked is
  // reported as a fresh start.
  std::string out = verdict->status == "ATTACHED" ? fmt::format("Resumed {} (you already own it)\n", id)
                                                  : fmt::format("Started {} — you own it now\n", id);
  out += fmt::format("  branch=olvet/{}\n", id);
  if (verdict->worktree) out += fmt::format("  worktree={}\n", *verdict->worktree);
  print_out(out);
  // The gate was given only the root and the id, so `ws` still shows the owner from before the
  // start. A second load picks up the new one; if the issue or its owner is absent there, the
  // owner line is left out and the command still succeeds.
  const auto after = load_workspace(root);
  if (const Issue* now = gates::find_issue(after.issues, id); now != nullptr && now->owner_id) {
    print_out(fmt::format("  owner={}\n", *now->owner_id));
  }
  if (auto card = model::service_decisions::governing_decisions_card_for_issue(ws.decisions, *issue)) {
    print_out(fmt::format("\n{}\n", *card));
  }
  return 0;
}

// ----- finish, handoff, takeover ------------------------------------------------------

HandlerExit run_finish(const fs::path& root, std::string_view id) {
  auto verdict = gates::finish(root, id);
  if (!verdict.ok()) return fail(verdict.error());
  if (verdict->blocked) return refuse(verdict->reasons);
  std::string out = fmt::format("Finished {}. Ownership released, worktree removed.\n", id);
  // Without preserved work this line is skipped. With it, the user gets the file count, the first
  // 12 characters of the commit id, the branch and the command that brings the files back.
  if (const auto& kept = verdict->preserved) {
    out += fmt::format("Preserved {} uncommitted file(s) as commit {} on {}. Recover with `{}`.\n", kept->files.size(),
                       short_commit(kept->commit, 12), kept->branch, kept->recover_with);
  }
  print_out(out);
  return 0;
}

HandlerExit run_handoff(const fs::path& root, std::string_view id, std::string_view to) {
  auto verdict = gates::handoff(root, id, to);
  if (!verdict.ok()) return fail(verdict.error());
  if (verdict->blocked) return refuse(verdict->reasons);
  // The owner named by the verdict takes precedence over the `to` argument, so the printed name
  // can differ from what was typed.
  print_out(fmt::format("Handed off {} to {} (ownership epoch {}).\n", id, verdict->owner.value_or(std::string(to)),
                        verdict->ownership_epoch));
  return 0;
}

HandlerExit run_takeover(const fs::path& root, std::string_view id) {
  // The refresh has to precede the load, because the ownership checks below read only from the
  // workspace loaded next.
  gates::refresh_ownership_view(root);
  auto ws = load_workspace(root);
  const auto actor = model::service_people::resolve_owner_person(ws);
  if (!actor.ok()) return fail(actor.error());
  // A mutable pointer into `ws.issues`: the transition below edits the workspace in place, which
  // is why `ws.save()` is enough to store it.
  Issue* issue = gates::find_issue(ws.issues, id);
  if (issue == nullptr) return fail(fmt::format("issue {} not found", id));
  if (!issue->owner_id) return fail(fmt::format("{0} is not owned by anyone; use `olvet start {0}` instead", id));
  // Taking over one's own issue counts as success and returns before the transition, so the epoch
  // stays the same and nothing is saved.
  if (*issue->owner_id == *actor) {
    print_out(fmt::format("{0} is already yours — nothing to take over. `olvet start {0}` resumes it.\n", id));
    return 0;
  }
  // Copied before the transition, which replaces the owner in the same issue; the closing message
  // still needs the old name.
  const std::string previous = *issue->owner_id;
  const auto taken = model::ownership::apply_transition(*issue, model::ownership::OwnershipTransitionKind::Takeover,
                                                         *actor, std::nullopt, "explicit takeover from the CLI",
                                                         model::model_time::current_recorded_at());
  if (!taken.ok()) return fail(taken.error());
  // Read after the transition, so the message shows the epoch that the takeover produced.
  const std::uint64_t epoch = issue->ownership_epoch;
  // Up to here the takeover exists only in memory. If the save fails, the command ends with an
  // error and announces no new owner.
  if (auto saved = ws.save(); !saved.ok()) return fail(fmt::format("could not persist the takeover: {}", saved.message()));
  print_out(fmt::format(
      "Took over {} from {} (ownership epoch {}). Their branch is preserved; they can no longer complete this issue.\n",
      id, previous, epoch));
  return 0;
}

// ----- hotfix and restore -------------------------------------------------------------

HandlerExit run_hotfix(const fs::path& root, gates::HotfixInput input) {
  // `input` is moved into the gate and must not be read afterwards; everything printed below comes
  // from the verdict.
  auto verdict = gates::hotfix(root, std::move(input));
  if (!verdict.ok()) return fail(verdict.error());
  print_out(fmt::format("Landed hotfix {} at {} ({}).\n", verdict->id, short_commit(verdict->commit, 8),
                        verdict->published ? "pushed" : "publish deferred"));
  // From here on the hotfix has landed, so the remaining findings are gathered as warnings and
  // leave the exit code at 0.
  std::string warnings;
  if (verdict->unpublished) {
    warnings += fmt::format("Warning: {} (commit {} on main) and its record are in this clone only: {}\n", verdict->id,
                            short_commit(verdict->commit, 8), *verdict->unpublished);
  }
  for (const auto& advisory : verdict->advisories) warnings += fmt::format("Warning: {}\n", advisory);
  if (!verdict->nag.empty()) {
    // All usage notes share one warning line, their words separated by commas, instead of one line
    // each.
    std::vector<std::string_view> kinds;
    for (const auto nag : verdict->nag) kinds.push_back(base::enum_words::word(nag));
    warnings += fmt::format(
        "Warning: hotfix usage {} — the landing was accepted; use the normal lifecycle for planned work.\n",
        fmt::join(kinds, ", "));
  }
  print_err(warnings);
  return 0;
}

// The order of the steps matters. The restore commit comes first because its id is needed both to
// find the undone issues and to word their comments. Reopened issues are saved next, and
// publishing comes last so that those saved changes already exist when main and the store are
// pushed.
HandlerExit run_restore(const fs::path& root, std::string_view target) {
  namespace store = model::git_remote::store;
  const auto repo = model::git_remote::runtime::find_repo_root(root);
  if (!repo.ok()) return fail(repo.error());
  auto report = integration::restore_to_commit(*repo, target);
  if (!report.ok()) return fail(report.error());
  const std::string new_commit = short_commit(report->restore_commit, 8);
  const std::string target_commit = short_commit(report->target_commit, 8);
  print_out(fmt::format("Restored to {}: new snapshot commit {} (history kept; no force-push).\n", target_commit,
                        new_commit));

  // Loaded after the restore, so the statuses tested below are those the restore left behind.
  auto ws = load_workspace(root);
  std::vector<std::string> reopened;
  for (const auto& undone : gates::undone_issue_ids(*repo, ws.issues, report->target_commit, report->restore_commit,
                                                    report->undone_issue_ids)) {
    for (Issue& issue : ws.issues) {
      // Only issues that are still Done are reopened. This also absorbs duplicates: if an id came
      // twice, the first pass would set Backlog and the second would skip it, so it is listed and
      // commented once.
      if (issue.id != undone || issue.status != Status::Done) continue;
      issue.status = Status::Backlog;
      // The closing time goes together with the Done status, so a reopened issue does not keep a
      // date on which it was closed.
      issue.closed_at.reset();
      reopened.push_back(undone);
    }
  }
  const std::string comment = fmt::format(
      "Reopened by olvet restore: this issue's landed commit was undone by restore commit {} (tree restored to {}; "
      "DEC-75 safe rewind).",
      new_commit, target_commit);
  // The result is dropped on purpose of the cast: a comment that cannot be added does not stop the
  // reopening from being saved.
  for (const auto& id : reopened) (void)model::service::add_comment_by_id(ws.issues, id, "", comment);
  if (!reopened.empty()) {
    if (auto saved = ws.save(); !saved.ok()) {
      // The restore commit is already made at this point, so the message names it along with the
      // issues whose reopening was not stored.
      return fail(fmt::format("restore commit {} exists, but reopening {} failed: {}", new_commit,
                              joined(reopened, ", "), saved.message()));
    }
    print_out(fmt::format("Reopened: {}\n", joined(reopened, ", ")));
  } else {
    print_out("No landed issues were undone by this restore.\n");
  }

  // A push that did not happen is as much a failure to publish as an error.
  using Outcome = store::StoreSyncOutcome;
  // Runs even when no issue was reopened, since the restore commit itself still has to be
  // published.
  const auto published = integration::publish_main_and_store_with_timeout(
      *repo, integration::integration_branch_or_default(*repo), store::store_push_timeout());
  std::optional<std::string> failure;
  if (!published.ok()) {
    failure = published.message();
  } else if (std::holds_alternative<Outcome::Deferred>(published->value) ||
             std::holds_alternative<Outcome::Conflict>(published->value)) {
    failure = store::store_sync_outcome_text(*published);
  }
  // A failed publish is only a warning with exit code 0, because the restore already stands in the
  // local repository.
  if (failure) print_err(fmt::format("Warning: restore recorded locally but publish failed: {}\n", *failure));
  return 0;
}

// ----- verification -------------------------------------------------------------------

HandlerExit run_verification(const fs::path& root, const ve::VerificationCommand& command) {
  auto ws = load_workspace(root);
  base::Status changed = base::ok();
  std::string confirmation;
  if (const auto* configure = std::get_if<ve::Configure>(&command)) {
    std::vector<gates::VerificationRequirement> requirements;
    for (const std::string& text : configure->requirements) {
      // Splits at the first colon: "build:required" gives the name "build" and the class text
      // "required", while "a:b:required" hands "b:required" to the class parser.
      const auto colon = text.find(':');
      // A malformed entry returns before the configure call, so one bad requirement means that
      // none of the list is applied.
      if (colon == std::string::npos) return fail("--requirement must be name:invariant|required|advisory");
      auto class_ = gates::parse_verification_class(std::string_view(text).substr(colon + 1));
      if (!class_.ok()) return fail(class_.error());
      requirements.push_back({text.substr(0, colon), *class_});
    }
    changed = gates::configure_verification_requirements(ws, configure->id, requirements);
    confirmation = fmt::format("Configured verification requirements for {}.\n", configure->id);
  } else if (const auto* record = std::get_if<ve::Record>(&command)) {
    const gates::VerificationResult result{record->name, record->passed, {record->commit, record->tree},
                                           record->evidence};
    changed = gates::record_verification_result(ws, record->id, result);
    confirmation = fmt::format("Recorded verification result for {}.\n", record->id);
  } else {
    // Whatever is neither Configure nor Record must be Waive. std::get throws on any other
    // alternative, so a new command kind needs its own branch above this one.
    const auto& waive = std::get<ve::Waive>(command);
    const gates::VerificationWaiver waiver{waive.name, {waive.commit, waive.tree}, waive.failed_evidence,
                                           waive.explanation, waive.approved_by};
    changed = gates::approve_verification_waiver(ws, waive.id, waiver);
    confirmation = fmt::format("Recorded human waiver for {}.\n", waive.id);
  }
  // The three branches share this ending. The confirmation was worded beforehand but is printed
  // only once the change was accepted and saved.
  if (!changed.ok()) return fail(changed.error());
  if (auto saved = ws.save(); !saved.ok()) return fail(saved.error());
  print_out(confirmation);
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
