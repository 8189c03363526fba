// `done` and `land`: one exact candidate of the finished work frozen, checked against every
// landing condition, and then reported as blocked, pending verification, or landed.
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/build_settings.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers_lifecycle.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/commit_message.hpp"
#include "src/model/focus.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/lang.hpp"
#include "src/model/model_time.hpp"
#include "src/model/ownership_transition.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/service_people.hpp"
#include "src/model/service_release.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
namespace cv = model::service::contract_validation;
namespace cw = model::git_remote::claims_worktree;
namespace gates = model::gates;
namespace runtime = model::git_remote::runtime;
namespace sc = model::scope_check;
namespace vs = model::verification_signal;
using entry::print_err;
using entry::print_out;
using model::model_types::Issue;
using model::model_types::Status;
using std::optional;

namespace {

std::string joined(const std::vector<std::string>& items) { return fmt::format("{}", fmt::join(items, ", ")); }

// The result follows the order of `fields`, so the message built from it names the sections in the
// order of the contract.
std::vector<std::string> missing_sections(std::string_view text, const cv::ContractFields& fields) {
  std::vector<std::string> missing;
  for (const auto field : fields) {
    if (!cv::field_present(text, field)) missing.emplace_back(field);
  }
  return missing;
}

bool is_test_file(std::string path) {
  // Rewriting the backslashes lets one set of patterns serve both path styles: "src\tests\a.cpp"
  // becomes "src/tests/a.cpp" and matches "/tests/". This is why the path is taken by value.
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.find("/tests/") != std::string::npos || path.find("/test/") != std::string::npos) return true;
  // For a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is
  // taken as the name.
  const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
  if (name.starts_with("test_") || name.ends_with("_test.rs") || name.ends_with("_tests.rs")) return true;
  return path.ends_with(".test.js") || path.ends_with(".test.ts") || path.ends_with(".spec.js") ||
         path.ends_with(".spec.ts");
}

// The checks the command line makes on the primary checkout before the gates run.
void checkout_blockers(const fs::path& repo, std::string_view verb, std::string_view id, bool& dirty,
                       std::vector<std::string>& blockers) {
  // Recorded twice on purpose of use: as a blocker for the reader, and as the flag that
  // run_completion passes to the gates separately.
  if (runtime::has_dirty_tracked_tree(repo)) {
    dirty = true;
    blockers.push_back(fmt::format(
        "uncommitted tracked changes — olvet {0} does not commit your work; commit it yourself with a real message, "
        "then {0}: `git add -A && git commit -m \"<what changed>\"` then `olvet {0} {1}`",
        verb, id));
  }
  const auto listed = runtime::bounded_probe(repo, {"ls-files", "--others", "--exclude-standard"});
  // A listing that did not run or failed adds no blocker; one is added only when a successful
  // listing names untracked source files.
  if (!listed || !listed->success()) return;
  // Untracked files that the language table does not count as source, such as stray notes, do not
  // hold up the landing.
  const auto untracked = untracked_source_files(listed->out);
  if (untracked.empty()) return;
  blockers.push_back(fmt::format(
      "untracked source files — the committed tree would not match the validated tree, so {} could mark this done on "
      "a non-compiling HEAD; stage and commit them first: {}",
      verb, joined(untracked)));
}

// `land` lands the primary checkout only: work that the issue's worktree holds and the
// checkout lacks would be left on its branch while the issue is marked done.
void worktree_blockers(const fs::path& repo, const fs::path& worktree, std::string_view id,
                       std::vector<std::string>& blockers) {
  std::vector<std::string> held;
  std::error_code ec;
  // Without its `.git` a status would describe the enclosing checkout.
  if (const auto status = fs::exists(worktree / ".git", ec) ? runtime::bounded_probe(worktree, {"status", "--porcelain"})
                                                            : std::nullopt;
      status && status->success() && !base::unicode::trim_view(status->out).empty()) {
    // Porcelain status prints nothing when there is nothing to report, so any text left after
    // trimming means changes; untracked files count as well.
    held.emplace_back("changes that no commit holds");
  }
  // Counts the commits reachable from the issue's branch but not from HEAD. With two such commits
  // git prints "2" and a line feed, which is trimmed and put into the message as it stands. If the
  // branch does not exist, git fails and nothing is added.
  const auto ahead = runtime::bounded_probe(repo, {"rev-list", "--count", fmt::format("HEAD..refs/heads/olvet/{}", id)});
  if (ahead && ahead->success()) {
    const std::string count = base::unicode::trim(ahead->out);
    if (!count.empty() && count != "0") held.push_back(fmt::format("{} commit(s) on olvet/{} that HEAD lacks", count, id));
  }
  if (held.empty()) return;
  blockers.push_back(fmt::format(
      "{0}'s worktree {1} holds work that the primary checkout does not have ({2}) — olvet land lands the primary "
      "checkout only and would mark {0} done without it: land that work with `olvet done {0}`",
      id, worktree.string(), joined(held)));
}

// Kinds 0 to 2 come from the gates' block; 3 to 5 have no producer yet.
std::string block_heading(const CompletionBlockView& block, std::string_view id, std::string_view verb,
                          const sc::ScopeLimits& limits) {
  // Empty when the block carries no verification text, so the kinds that put it before their
  // message need no test of their own.
  const std::string verification =
      block.verification ? fmt::format("[{}] verification: {}\n", id, *block.verification) : std::string();
  switch (block.kind) {
    case CompletionBlockKind::Blockers: {
      std::string out = fmt::format("Blocked [{}]: {} thing(s) stand between this and landing:\n", id,
                                    block.blockers.size());
      for (std::size_t i = 0; i < block.blockers.size(); ++i) {
        out += fmt::format("  {}. {}\n", i + 1, block.blockers[i]);
      }
      return out;
    }
    case CompletionBlockKind::ScopeLimit: {
      // Without measurements there are no numbers to show. The heading is then empty, and
      // completion_block_text still adds its closing lines.
      if (!block.scope) return {};
      // The category offered for the sub-issues is the part of the id before its first hyphen:
      // "ABC-12" gives "ABC". An id without a hyphen is used whole.
      const std::string_view category = id.substr(0, id.find('-'));
      return fmt::format(
          "Scope too large to land [{0}]: {1} files across {2} subsystems (limit: {3} subsystems or {4} files).\n\n"
          "Split it: decompose into focused sub-issues, each touching 1-3 subsystems.\n"
          "`decompose` records parent->child lineage (DEC-61) so the split stays traceable and the children inherit "
          "this issue's plan:\n\n"
          "olvet decompose {0} \"<sub-issue title>\" --category {5} --description-file <file> --decisions "
          "<DEC-ids|none> --depends-on <ids|none>\n"
          "olvet start <NEW-ID>\n"
          "# make the focused change, resolve, then:\n"
          "olvet {6} <NEW-ID>\n\n"
          "Subsystems touched ({2}): {7}\n"
          "Files changed ({1}): {8}\n",
          id, block.scope->file_count, block.scope->subsystem_count, limits.block_subsystems, limits.block_files,
          category, verb, joined(block.scope->subsystems), joined(block.scope->files));
    }
    case CompletionBlockKind::DoneCommit:
      return fmt::format(
          "Blocked [{}]: could not create the done-commit from the validated staged tree: {}\n"
          "The issue stays ACTIVE and its worktree is preserved.\n",
          id, block.error);
    case CompletionBlockKind::OwnershipChanged:
      return verification + fmt::format(
                                "Blocked [{}]: durable ownership changed before completion: {}\n"
                                "The verified commit stays on the execution branch; the default branch is unchanged, "
                                "and nothing was marked done or torn down.\n",
                                id, block.error);
    case CompletionBlockKind::BranchAdvanced:
      return verification +
             fmt::format(
                 "Blocked [{0}]: the default branch advanced past this issue's base, so a clean fast-forward is "
                 "impossible. The verified commit is on olvet/{0}; rebase it onto the default branch and {1} again.\n"
                 "The issue stays ACTIVE and its worktree is preserved — nothing was marked done or torn down.\n",
                 id, verb);
    case CompletionBlockKind::IntegrationFailed:
      return verification + fmt::format(
                                "Blocked [{}]: could not integrate into the default branch: {}\n"
                                "The issue stays ACTIVE and its worktree/commit are preserved — fix the cause and {} "
                                "again. Nothing was marked done or torn down.\n",
                                id, block.error, verb);
  }
  return {};
}

// The land facts the issue carries, in the order they are reported.
std::string recorded_land_facts(const Issue& issue) {
  // Facts that the issue lacks are left out. With files at 3 and tests at "ok" and nothing else,
  // the line reads "Recorded land facts: files=3 tests=ok"; with none at all the result is empty
  // and printing it shows nothing.
  std::vector<std::string> facts;
  for (const char* key : {"files", "scope", "gate", "tests"}) {
    if (auto value = issue.land_fact(key)) facts.push_back(fmt::format("{}={}", key, *value));
  }
  return facts.empty() ? std::string() : fmt::format("Recorded land facts: {}\n", fmt::join(facts, " "));
}

// Runs the land gate on a frozen candidate (or a finished landing) and prints its verdict;
// `loaded` and `measured` as for `gates::land`.
HandlerExit print_landing(const fs::path& root, std::string_view id, model::workspace::Workspace* loaded = nullptr,
                          const gates::CompletionCandidateMeasurements* measured = nullptr);

// What one run carries from the loading in run_completion to whichever ending the gates' outcome
// selects. `root` and `verb` refer to storage owned elsewhere, so an object must not outlive the
// arguments of run_completion. `ws` is the one loaded workspace: the gates receive a pointer to
// it, and the endings change and save it, so a second copy loaded in between would miss those
// changes.
struct Completion {
  const fs::path& root;
  std::string id;
  std::string_view verb;
  model::workspace::Workspace ws;
  optional<fs::path> repo;
  vs::KestruneVerification kestrune;

  HandlerExit candidate(const gates::CompletionCandidateMeasurements& measured);
  HandlerExit checkout_landing(const gates::CompletionMeasurements& measured);
};

// Ends a run whose outcome is a frozen commit and tree. The first run with a given pair records it
// and stops as pending; a later run that yields the same pair goes on to the land gate. Work
// changed in between gives a different pair, which replaces the recorded one and waits again.
HandlerExit Completion::candidate(const gates::CompletionCandidateMeasurements& measured) {
  print_scope_advisory(id, measured.scope);
  Issue* issue = gates::find_issue(ws.issues, id);
  const gates::VerificationCandidate frozen{measured.commit, measured.tree};
  // A new candidate waits for its checks; an unchanged one, recorded already, lands once the
  // recorded results clear it, at once when no check is required.
  if (gates::verification_candidate(*issue) == frozen) return print_landing(root, id, &ws, &measured);
  // Recorded and saved before anything is announced, so the commit and tree that the user is told
  // to report against are already in the store.
  gates::set_verification_candidate(*issue, frozen);
  if (auto saved = ws.save(); !saved.ok()) {
    print_err(fmt::format("Error [{}]: could not record verification candidate: {}\n", id, saved.message()));
    return 1;
  }
  std::string out = fmt::format(
      "Completion pending verification for {}: candidate commit={} tree={}. External checks must report against "
      "this exact candidate; an unchanged retry returns it again, while changed work creates a replacement "
      "candidate.\n",
      id, frozen.commit, frozen.tree);
  // With no requirements there is no outside result to wait for, so the text names the next step:
  // the same command again finds the recorded pair equal and goes to print_landing.
  if (gates::verification_requirements(*issue).empty()) {
    out += fmt::format(
        "No verification checks are required for {0}, so nothing waits on outside results: run `olvet {1} {0}` "
        "again to land this candidate, or add checks first with `olvet verification configure {0} --requirement "
        "<name>:required`.\n",
        id, verb);
  }
  print_out(out);
  // 0 means that the candidate was recorded, not that the issue landed.
  return 0;
}

HandlerExit print_landing(const fs::path& root, std::string_view id, model::workspace::Workspace* loaded,
                          const gates::CompletionCandidateMeasurements* measured) {
  auto verdict = gates::land(root, id, loaded, measured);
  // A failed result means that the gate reached no verdict and is printed as an error. A verdict
  // other than LANDED is a refusal with its reasons. Both give 1.
  if (!verdict.ok()) {
    print_err(fmt::format("Error [{}]: {}\n", id, verdict.message()));
    return 1;
  }
  if (verdict->status != "LANDED") {
    std::string out;
    for (const auto& reason : verdict->reasons) out += fmt::format("Blocked [{}]: {}\n", id, reason);
    // The frozen candidate again, so results can be recorded against it.
    if (const auto& c = verdict->verification_candidate) {
      out += fmt::format(
          "[{0}] frozen candidate: commit={1} tree={2}; record a check with `olvet verification record {0} --name "
          "<check> [--passed] --commit {1} --tree {2} --evidence <text>`\n",
          id, c->commit, c->tree);
    }
    print_err(out);
    return 1;
  }
  std::string out;
  if (verdict->reinstall) {
    out += fmt::format("Binary refresh required: {} — run `{}`.\n", verdict->reinstall->reason,
                       verdict->reinstall->remedy);
  }
  // A verdict without an integration text still prints the line, with nothing after the colon.
  out += fmt::format("Integrated {}: {}.\n", id, verdict->integration.value_or(""));
  print_out(out);
  return 0;
}

// Ends a run that froze no candidate. The order matters: facts go onto the issue, a trial landing
// tests it, the code is published, and only then is the issue landed and saved. A failure before
// that save returns before this method has written the issue. After it come the focus, the plans
// and the worktree, where a failure is either a warning or reported as failed_after_save.
HandlerExit Completion::checkout_landing(const gates::CompletionMeasurements& measured) {
  Issue* issue = gates::find_issue(ws.issues, id);
  const fs::path build_source(build_settings::build_source_path);
  // Whether the landing touched files matters only in the repository the program was built from.
  const bool own_source = gates::built_from(root, build_source);
  bool touched = measured.scope && !measured.scope->files.empty();
  // The measured scope may be absent or name no files. In the program's own repository a second
  // comparison, against the commit recorded when the issue had its base set, then decides whether
  // files changed.
  if (own_source && !touched && issue != nullptr && issue->base_commit) {
    // Only the list of files is read from this result, so the Balanced limits merely fill the
    // argument.
    touched = !sc::check_scope_with(root, *issue->base_commit, gates::scope_limits_for(sc::WorkStyle::Balanced))
                   .files.empty();
  }
  // Determined before the landing below and kept for the last message, where the user sees it as
  // the next thing to do.
  const auto reinstall =
      own_source ? gates::reinstall_fact_for_landed_change(root, build_source, touched) : std::nullopt;

  print_scope_advisory(id, measured.scope);
  std::string notes;
  if (!measured.correctness_gate.empty()) notes += fmt::format("[{}] verification: {}\n", id, measured.correctness_gate);
  notes += fmt::format("[{}] {}\n", id, kestrune.card_label());
  print_err(notes);
  // Other integration texts are not announced here; the closing message still reports the issue as
  // done.
  if (measured.integration && measured.integration->starts_with("fast-forwarded")) {
    print_out(fmt::format("Integrated {}: {}.\n", id, *measured.integration));
  }

  if (issue != nullptr) {
    if (measured.scope) {
      issue->set_land_fact("scope", measured.scope->verdict);
      // Test files are left out, so the fact can be lower than the number in the advisory: five
      // changed files of which two are tests are recorded as 3.
      issue->set_land_fact("files", std::to_string(non_test_file_count(measured.scope->files)));
    }
    issue->set_land_fact(gates::kKestruneLandFact, kestrune.recorded_json());
  }
  {
    // Lands a throwaway copy first. Publishing cannot be taken back by a later return, so a
    // landing that the service would refuse has to show itself before it, while `ws` still holds
    // the issue unlanded.
    std::vector<Issue> trial = ws.issues;
    if (auto landed = model::service::land_issue_by_id(trial, id); !landed.ok()) return fail(landed.error());
  }
  // The code reaches origin before the issue is marked done there.
  if (repo) {
    // A refusal returns with the real issue not yet landed and nothing saved by this method, so
    // the command can be run again.
    if (auto refused = gates::publish_checkout_for_landing(*repo, ws, id)) {
      print_err(fmt::format("Blocked [{}]: {}\n", id, *refused));
      return 1;
    }
  }
  if (auto landed = model::service::land_issue_by_id(ws.issues, id); !landed.ok()) return fail(landed.error());
  // Fetched again because the landing was given the whole vector, and a pointer into a vector does
  // not survive a reallocation.
  issue = gates::find_issue(ws.issues, id);
  // The transition is credited to the issue's owner, else to the person resolved from the
  // workspace, and to this word when neither is known.
  std::string actor = "unattributed";
  if (issue->owner_id) {
    actor = *issue->owner_id;
  } else if (auto person = model::service_people::resolve_owner_person(ws); person.ok()) {
    actor = *person;
  }
  (void)model::ownership::apply_transition(*issue, model::ownership::OwnershipTransitionKind::Done, actor,
                                           std::nullopt, std::nullopt, model::model_time::current_recorded_at());
  // One save carries the status, the land facts and the ownership transition together.
  if (auto saved = ws.save(); !saved.ok()) return fail(saved.error());

  // From here on the issue is saved done: a later failure still has it committed.
  if (auto cleared = model::focus::clear_explicit_current_focus_issue_id_if_matches(root, id); !cleared.ok()) {
    print_err(fmt::format("Warning: done issue but could not clear current focus: {}\n", cleared.message()));
  }
  print_out(recorded_land_facts(*gates::find_issue(ws.issues, id)));

  auto backlog = model::plan::Plan::load(root);
  // Tells the plan which of its entries are finished. An entry of another project counts as
  // unfinished, because its status cannot be looked up in this workspace; the project key is
  // compared without regard to ASCII case.
  const auto done = [&](const model::plan::PlanEntry& entry) {
    if (!base::unicode::ascii_iequals(entry.project_key, model::plan::kLocalKey)) return false;
    return ws.issue_status(entry.issue_id) == Status::Done;
  };
  // The backlog is written only when the call reports true, so an unchanged plan file is left
  // alone.
  if (backlog.append_completed_entry(model::plan::kLocalKey, id, done)) {
    if (auto saved = backlog.save(root); !saved.ok()) {
      // Called for its printed line; its exit value is dropped in favour of the one that says the
      // issue was saved.
      fail(saved.error());
      return HandlerExit::failed_after_save();
    }
  }
  // Loaded after the backlog has been saved, so this reading does not predate that write.
  auto plans = model::plan::AllPlans::load(root);
  if (auto completed = model::service_release::active_plan_completion_after_issue_done(plans, ws, id)) {
    // Clearing the id is what makes the Backlog active again. If saving fails, the landing still
    // counts and a warning is printed.
    plans.active_plan_id.reset();
    if (auto saved = plans.save(root); saved.ok()) {
      print_out(fmt::format("Active plan '{}' is complete — active plan is now Backlog.\n", completed->name));
    } else {
      print_err(fmt::format("Warning: landed but could not auto-deactivate completed plan: {}\n", saved.message()));
    }
  }

  if (const auto repo_again = runtime::find_repo_root(root); repo_again.ok()) {
    std::error_code ec;
    if (fs::is_directory(cw::worktree_path(*repo_again, id), ec)) {
      auto removed = cw::remove_worktree(*repo_again, id, true);
      if (!removed.ok()) {
        fail(removed.error());
        return HandlerExit::failed_after_save();
      }
      // The removal can return successfully and still carry a refusal, so both have to be tested.
      // Either one leaves before the branch is deleted.
      if (auto refused = removed->refusal_reason(id)) {
        fail(*refused);
        return HandlerExit::failed_after_save();
      }
    }
    // Comes after the worktree is gone, since git refuses to delete a branch that a worktree still
    // has checked out.
    model::git_remote::integration::delete_execution_branch_if_merged(*repo_again, id);
  }
  std::string out;
  if (reinstall) out += fmt::format("Binary refresh required: {} — run `{}`.\n", reinstall->reason, reinstall->remedy);
  out += fmt::format("{} {}. Canonical status updated to done.\n", verb == "land" ? "Landed" : "Done", id);
  print_out(out);
  return 0;
}

}  // namespace

// Takes the output of `git ls-files`, one path to a line, and keeps those with a source file's
// name. Blank lines are dropped, and a last line without a line feed is still read.
std::vector<std::string> untracked_source_files(std::string_view output) {
  std::vector<std::string> files;
  // Bytes that are not UTF-8 are replaced first, so the paths can go into a printed message; such
  // a path may then differ from the name on disk.
  const std::string text = base::unicode::to_valid_utf8(output);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = base::unicode::trim(std::string_view(text).substr(at, end - at));
    if (!line.empty() && model::lang::is_source_file(line)) files.push_back(std::move(line));
    // After the last line this passes the end of the text, which ends the loop.
    at = end + 1;
  }
  return files;
}

std::uint64_t non_test_file_count(const std::vector<std::string>& paths) {
  return static_cast<std::uint64_t>(
      std::count_if(paths.begin(), paths.end(), [](const std::string& path) { return !is_test_file(path); }));
}

// Speaks only for the verdict WARN; without a scope, or with another verdict, it prints nothing.
// Both endings call it, and having no result it cannot stop a landing.
void print_scope_advisory(std::string_view code, const optional<gates::ScopeView>& scope) {
  if (!scope || scope->verdict != "WARN") return;
  print_err(fmt::format(
      "Warning [{0}]: diff spans {1} subsystems and {2} files — consider splitting before landing.\n\n"
      "Subsystems touched ({1}): {3}\nFiles changed ({2}): {4}\n",
      code, scope->subsystem_count, scope->file_count, joined(scope->subsystems), joined(scope->files)));
}

// Flattens the gates' nested outcome into the form that the text is made from. Reasons become a
// scope limit when scope is the sole obstacle and a numbered list otherwise; a failure becomes
// DoneCommit with its error text. The remaining fields are copied whatever the kind, and
// block_heading picks those it needs.
CompletionBlockView completion_block_view(const gates::CompletionBlock& block) {
  CompletionBlockView view;
  if (const auto* reasons = std::get_if<gates::CompletionBlock::Reasons>(&block.kind)) {
    view.kind = reasons->scope_only ? CompletionBlockKind::ScopeLimit : CompletionBlockKind::Blockers;
  } else {
    view.kind = CompletionBlockKind::DoneCommit;
    view.error = std::get<gates::CompletionBlock::Failure>(block.kind).text;
  }
  view.blockers = block.reasons;
  view.not_evaluated = block.not_evaluated;
  view.scope = block.scope;
  view.verification = block.correctness_gate;
  return view;
}

// Puts the heading for the kind first, then the checks that were not reached, then the label line.
// The label is added even when the heading is empty, so the text always has at least that line.
std::string completion_block_text(const CompletionBlockView& block, std::string_view id, std::string_view verb,
                                  const sc::ScopeLimits& limits, std::string_view kestrune_label) {
  std::string out = block_heading(block, id, verb, limits);
  if (!block.not_evaluated.empty()) {
    out += "\nNot yet evaluated (they run after the above clears):\n";
    for (const auto& check : block.not_evaluated) out += fmt::format("  - {}\n", check);
  }
  out += fmt::format("[{}] {}\n", id, kestrune_label);
  return out;
}

// Runs `done` or `land` from loading to ending. It chooses the tree to judge, collects the
// obstacles it can see itself, and gives both to the gates. Their outcome has three forms: a
// block, printed with exit code 1; a frozen candidate; or the measurements of a checkout landing.
// The last two are finished by the Completion methods.
HandlerExit run_completion(const fs::path& root, std::string_view id_text, bool land) {
  const std::string_view verb = land ? "land" : "done";
  // The issue and its children, with the store's issue index for every other issue.
  auto store = open_store(root);
  Completion run{root, std::string(id_text), verb, load_issues(store, {std::string(id_text)}), std::nullopt, {}};
  // Refers to the copy inside `run`, not to the caller's text, and so stays valid until the
  // function returns.
  const std::string& id = run.id;
  if (const Issue* issue = gates::find_issue(run.ws.issues, id)) {
    if (auto loaded = run.ws.load_more_issues(issue->decomposed_into); !loaded.ok()) return fail(loaded.error());
  }
  // A project outside any repository is no error: `repo` and later `checkout` stay empty, and the
  // checks on the checkout are skipped.
  if (auto found = runtime::find_repo_root(root); found.ok()) run.repo = *found;
  // `done` works in the issue's worktree when it has one; `land` never does.
  optional<fs::path> worktree;
  // For `land` an existing worktree is not the place of work. It is remembered only so that
  // worktree_blockers can find work left behind in it.
  optional<fs::path> left_worktree;
  if (run.repo) {
    std::error_code ec;
    if (auto path = gates::execution_worktree(*run.repo, id); path && fs::is_directory(*path, ec)) {
      (land ? left_worktree : worktree) = path;
    }
  }
  run.kestrune = vs::KestruneVerification::read(worktree);
  // A landing asked for again after it finished (or was cut short after marking done).
  if (const Issue* issue = gates::find_issue(run.ws.issues, id); issue && gates::landing_finished_before(*issue)) {
    // Returns before staging and the contract checks, so a landing that already finished is not
    // judged afresh as new work.
    return print_landing(root, id, &run.ws);
  }

  optional<fs::path> checkout;
  optional<std::string> staged;
  optional<std::string> message;
  bool dirty = false;
  std::vector<std::string> blockers;
  if (worktree) {
    const Issue* issue = gates::find_issue(run.ws.issues, id);
    // An unknown id stops here, before anything is staged, because the commit message is made from
    // the issue.
    if (issue == nullptr) return fail(fmt::format("issue {} not found", id));
    message = model::commit_message::synthesize_commit_message(*issue);
    // Staging precedes the contract checks below, so a run that they block has staged the worktree
    // already. The resulting tree and the message travel to the gates together; without a worktree
    // both stay empty.
    auto tree = cw::stage_worktree_all(*worktree);
    if (!tree.ok()) {
      print_err(fmt::format("Error [{}]: could not stage the done tree: {}\n", id, tree.message()));
      return 1;
    }
    staged = std::move(*tree);
    checkout = worktree;
  } else if (run.repo) {
    checkout = run.repo;
    checkout_blockers(*run.repo, verb, id, dirty, blockers);
    if (left_worktree) worktree_blockers(*run.repo, *left_worktree, id, blockers);
  }

  optional<std::string> base_commit;
  // These findings join the checkout's blockers in one list instead of returning at the first, so
  // a single run shows everything to be put right. Without an issue the checks are skipped and
  // `base_commit` stays empty.
  if (const Issue* issue = gates::find_issue(run.ws.issues, id)) {
    base_commit = issue->base_commit;
    if (auto missing = missing_sections(issue->description, cv::SCOPE_CONTRACT_FIELDS); !missing.empty()) {
      blockers.push_back(fmt::format("Scope Contract incomplete (missing: {}) — olvet edit {} --description-file <file>",
                                     joined(missing), id));
    }
    if (auto missing = missing_sections(issue->resolution, cv::RESOLUTION_CONTRACT_FIELDS); !missing.empty()) {
      blockers.push_back(fmt::format("Resolution Contract incomplete (missing: {}) — olvet edit {} --resolution-file <file>",
                                     joined(missing), id));
    }
    // The version impact is asked for only in a project that has a version configuration.
    if (run.ws.version_config && !issue->version_impact) blockers.push_back(gates::version_impact_reason(id));
  }

  // `blockers` is moved into the call and must not be read afterwards; the obstacles to print come
  // back inside the block. The workspace is passed by pointer, so the gates and the endings work
  // on the same issues.
  auto outcome = gates::run_completion_gates(run.repo, worktree, checkout, base_commit, id, dirty, std::move(blockers),
                                             root, staged, message, &run.ws);
  if (const auto* block = std::get_if<gates::CompletionBlock>(&outcome.value)) {
    // Looked up only for the wording of the message. Without a repository there are no project
    // limits to read, so those for an unset work style are used.
    const auto limits = run.repo ? gates::project_scope_limits(*run.repo) : gates::scope_limits_for(std::nullopt);
    print_err(completion_block_text(completion_block_view(*block), id, verb, limits, run.kestrune.card_label()));
    return 1;
  }
  if (const auto* candidate = std::get_if<gates::CompletionCandidateMeasurements>(&outcome.value)) {
    return run.candidate(*candidate);
  }
  // The block and the candidate have returned, so the measurements are what is left. A further
  // kind of outcome would need its own branch before this std::get.
  return run.checkout_landing(std::get<gates::CompletionMeasurements>(outcome.value));
}

}  // namespace olvet::main_dispatch::handlers
