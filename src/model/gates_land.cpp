// The land gate: a finished issue's change committed once, frozen as its verification
// candidate, evaluated against the evidence recorded for exactly that candidate,
// fast-forwarded onto the integration branch and pushed, and only then marked Done; or,
// without an execution worktree, closed directly once the same gates pass.
#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "src/main_dispatch/build_settings.hpp"
#include "src/model/commit_message.hpp"
#include "src/model/focus.hpp"
#include "src/model/gates.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_time.hpp"
#include "src/model/ownership_transition.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/service_people.hpp"
#include "src/model/service_release.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::gates {

namespace fs = std::filesystem;
namespace cv = service::contract_validation;
namespace cw = git_remote::claims_worktree;
namespace integration = git_remote::integration;
namespace runtime = git_remote::runtime;
namespace sc = scope_check;
namespace vs = verification_signal;
using model_types::Issue;
using model_types::Status;
using std::optional;

namespace {

constexpr std::string_view kNoRequirementsNote =
    "no verification requirements are configured for this candidate; call olvet_verification with op='configure' "
    "to add checks, or call olvet_done again to land the unchanged candidate with an empty verification set";
constexpr std::string_view kUmbrellaReason =
    "completed decomposition umbrella has staged content that is not proven identical to its execution-branch tip — "
    "move the unique work into a child before closing";

// At most `shown` of the items, then ", +N more" for the rest.
std::string listed(const std::vector<std::string>& items, std::size_t shown) {
  const std::size_t n = std::min(shown, items.size());
  std::string out = fmt::format("{}", fmt::join(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n), ", "));
  if (items.size() > shown) out += fmt::format(", +{} more", items.size() - shown);
  return out;
}

// The code advisories of a staged change in its worktree, never blocking.
void code_advisories(const fs::path& worktree, const std::string& base, const std::string& staged,
                     const std::vector<std::string>& declared, std::vector<std::string>& out) {
  const auto churn = sc::whitespace_only_paths_outside_files_at(worktree, base, staged, declared);
  if (churn.size() >= 3) {
    out.push_back(fmt::format(
        "advisory (DEC-96): {} changed source paths outside this issue's declared files look whitespace/formatter-only "
        "({}). Agents format only working-set paths — a repo-wide formatter run on a scoped fix churns unrelated "
        "files. Non-blocking; the scope-size gate stays the hard backstop.",
        churn.size(), listed(churn, 5)));
  }
  const auto symbols = sc::new_undocumented_public_symbols(worktree, base, staged);
  if (!symbols.empty()) {
    std::vector<std::string> named;
    for (const auto& s : symbols) named.push_back(fmt::format("{}::{}", s.path, s.name));
    out.push_back(fmt::format(
        "advisory (DEC-118): {} new public symbol(s) landed without a doc comment: {}. Every pub symbol is part of the "
        "documented system map — add a three-axis fact or demote to pub(crate). Non-blocking advisory (DEC-126).",
        named.size(), listed(named, 8)));
  }
  const auto stale = sc::stale_chapter_subsystems_at(worktree, base, staged);
  if (!stale.empty()) {
    out.push_back(fmt::format(
        "advisory (DEC-127): this land changes files in {} subsystem(s) with generated architecture chapters ({}) — "
        "the canonical Morvex projection (docs/architecture/) is now behind; regenerate it with `morvex generate` + "
        "`morvex architecture generate`. The Olvet governance overlay is separate and regenerates with `olvet "
        "export-architecture` only when the store changes. Non-blocking advisory (DEC-126).",
        stale.size(), fmt::join(stale, ", ")));
  }
}

void morvex_index_advisory(const fs::path& landing_dir, bool with_worktree, std::vector<std::string>& out) {
  const auto dirty = runtime::dirty_morvex_index_paths(landing_dir);
  if (dirty.empty()) return;
  const std::string_view fate =
      with_worktree ? "and will be committed with this change, so the map stays in step with the code it describes"
                    : "and are left in your working tree — this land creates no commit, so commit them whenever suits "
                      "you";
  out.push_back(fmt::format(
      "advisory (FIX-201): {} regenerated MORVEX index file(s) are dirty {}. They no longer block the land, because "
      "Olvet's own guidance is what regenerates them. Paths: {}",
      dirty.size(), fate, fmt::join(dirty, ", ")));
}

// `loaded` when the caller read the project, else the project loaded afresh into `fresh`.
base::Result<workspace::Workspace*> project_of(const fs::path& root, workspace::Workspace* loaded,
                                               optional<workspace::Workspace>& fresh) {
  if (loaded != nullptr) return loaded;
  auto read = workspace::Workspace::load_with_recorded_timestamps(root);
  if (!read.ok()) return read.error();
  fresh = std::move(*read);
  return &*fresh;
}

// Who held the issue when the gates let this landing through.
struct SeenOwnership {
  std::string id;
  git_remote::store::IssueOwnership held;
  std::vector<model_types::Person> people;  // for the holder's name

  static SeenOwnership of(const workspace::Workspace& ws, const Issue& issue) {
    return SeenOwnership{issue.id, {issue.owner_id, issue.ownership_epoch}, ws.people};
  }

  // Who holds the issue in `now` ("Cee (cee) holds ISS-01 now (ownership epoch 2)"), and
  // the way on from there; none when the issue is held as the gates saw it.
  std::optional<std::pair<std::string, std::string>> moved(const git_remote::store::IssueOwnership& now) const {
    if (now == held) return std::nullopt;
    if (!now.owner_id) {
      return std::pair{fmt::format("nobody holds {} now (ownership epoch {})", id, now.ownership_epoch),
                       fmt::format("Start it again with `olvet start {}`, then complete it.", id)};
    }
    const std::string label = service_people::owner_display_label(people, now.owner_id).value_or(*now.owner_id);
    return std::pair{
        fmt::format("{} holds {} now (ownership epoch {})", label, id, now.ownership_epoch),
        fmt::format("Take the issue over first (`olvet takeover {}`) or ask {} to hand it off.", id, label)};
  }

  // Why a store holding `now` for the issue must not go out with this landing's code.
  std::optional<std::string> fenced_reason(const git_remote::store::IssueOwnership& now) const {
    const auto change = moved(now);
    if (!change) return std::nullopt;
    return fmt::format("{}: its ownership changed on origin after this completion began, so the completion is fenced "
                       "(DEC-112) and nothing of it was published. {}",
                       change->first, change->second);
  }

  // The guard of the landing's push: the store about to be published must hold the issue
  // as the gates saw it.
  integration::PublishGuard guard(const fs::path& repo) const {
    return [repo, seen = *this](const optional<std::string>& tip) -> optional<std::string> {
      optional<git_remote::store::IssueOwnership> now;
      if (tip) {
        auto read = git_remote::store::issue_ownership_at(repo, *tip, git_remote::store::issue_record_path(seen.id));
        if (!read.ok()) {
          return fmt::format("who holds {} could not be read from the store about to be published ({}), so nothing "
                             "was published; run the completion again",
                             seen.id, read.message());
        }
        now = *read;
      }
      // An issue never published has no record there: nothing was claimed on origin.
      if (!now && !seen.held.owner_id) return std::nullopt;
      return seen.fenced_reason(now.value_or(git_remote::store::IssueOwnership{}));
    };
  }
};

// What every verdict of one attempt shares.
struct Attempt {
  fs::path root;
  std::string id;
  ContractView scope_contract;
  ContractView resolution_contract;
  vs::KestruneVerification kestrune;
  std::vector<std::string> advisories;
  bool dirty_tree = false;
  // The project as this attempt last read or saved it, for the lifecycle snapshot.
  const std::vector<Issue>* issues = nullptr;

  LandVerdict verdict(std::string status, std::vector<std::string> reasons, std::vector<std::string> not_evaluated,
                      optional<ScopeView> scope) const {
    const bool blocked = status == "BLOCKED";
    LandVerdict v;
    v.status = std::move(status);
    v.blocked = blocked;
    v.dirty_tree = dirty_tree;
    v.scope = std::move(scope);
    v.scope_contract = scope_contract;
    v.resolution_contract = resolution_contract;
    v.kestrune_verification = kestrune;
    v.reasons = std::move(reasons);
    v.not_evaluated = std::move(not_evaluated);
    v.advisories = advisories;
    v.lifecycle = lifecycle_snapshot(root, id, blocked, dirty_tree, issues);
    return v;
  }
};

// Marks the loaded issue Done for `actor` and saves, with the active plan cleared when this
// issue completes it; `origin_store_tip` as for `Workspace::save_after_store_push`.
base::Status close_and_save(workspace::Workspace& ws, const fs::path& root, std::string_view id,
                            const std::string& actor, bool completes_plan,
                            const optional<std::string>& origin_store_tip) {
  Issue* issue = find_issue(ws.issues, id);
  // A refusal leaves the ownership as it was; the landing goes on.
  (void)ownership::apply_transition(*issue, ownership::OwnershipTransitionKind::Done, actor, std::nullopt,
                                    std::nullopt, model_time::current_recorded_at());
  if (!completes_plan) return ws.save_after_store_push(nullptr, origin_store_tip);
  plan::AllPlans plans = plan::AllPlans::load(root);
  plans.active_plan_id.reset();
  return ws.save_after_store_push(&plans, origin_store_tip);
}

// Marks the issue Done with its landing identity and saves it, loading the project afresh
// for each attempt: a save refused because another clone published first is tried again
// on top of what it published. `saved` is the project as last loaded. `origin_store_tip`
// is the store tip the landing's push left on origin: only the first attempt starts from
// it, a rerun asks origin again. The reason it was not marked, when the issue changed
// hands since the gates saw it.
base::Result<optional<std::string>> mark_landed(const fs::path& root, std::string_view id, const std::string& kestrune_json,
                         const VerificationCandidate& candidate, bool completes_plan, const SeenOwnership& seen,
                         optional<std::string> origin_store_tip, optional<workspace::Workspace>& saved) {
  base::Status last = base::ok();
  const std::uint32_t attempts = std::max<std::uint32_t>(1, git_remote::store::store_sync_retry_attempts());
  for (std::uint32_t round = 0; round < attempts; ++round) {
    // The issue alone, with the store's issue index for the rest, as the store is now.
    auto store = opened_store::open_store(root);
    if (!store.ok()) return store.error();
    auto loaded = workspace::Workspace::load_issues(*store, {std::string(id)});
    if (!loaded.ok()) return loaded.error();
    saved = std::move(*loaded);
    workspace::Workspace& ws = *saved;
    const Issue* before = find_issue(ws.issues, id);
    if (before == nullptr) return base::error(fmt::format("issue '{}' not found", id));
    // An earlier attempt whose confirmation was lost may have stored it already.
    if (before->status == Status::Done && before->land_fact(kLandCommitFact) == candidate.commit) {
      return optional<std::string>();
    }
    // Changed hands since the code went out: the Done record is not written for anyone else.
    if (auto change = seen.moved({before->owner_id, before->ownership_epoch})) {
      return optional<std::string>(fmt::format("{}, so it was not marked done. {}", change->first, change->second));
    }
    if (auto s = service::land_issue_by_id(ws.issues, id); !s) return s.error();
    Issue* landed = find_issue(ws.issues, id);
    landed->set_land_fact(kKestruneLandFact, kestrune_json);
    landed->set_land_fact(kLandCommitFact, candidate.commit);
    landed->set_land_fact(kLandTreeFact, candidate.tree);
    clear_issue_fact(*landed, kVerificationCandidateFact);
    const std::string actor = landed->owner_id.value_or("unattributed");
    last = close_and_save(ws, root, id, actor, completes_plan, std::exchange(origin_store_tip, std::nullopt));
    if (last.ok()) return optional<std::string>();
  }
  return last.error();
}

// The answer to a landing asked for again after it finished: its code is made sure to be
// on origin and what was left of its worktree goes.
LandVerdict finished_landing(const Attempt& attempt, const fs::path& repo, const Issue& issue) {
  const std::string commit = issue.land_fact(kLandCommitFact).value_or("");
  const std::string branch = integration::integration_branch_or_default(repo);
  const std::string shown = commit.substr(0, 12);
  auto published = integration::publish_branch_commit(repo, branch, commit);
  if (!published.ok()) {
    return attempt.verdict("BLOCKED",
                           {fmt::format("{} is done, but its commit {} is not yet on origin's {}: {}; run the landing "
                                        "again once origin is reachable",
                                        attempt.id, shown, branch, published.message())},
                           {}, std::nullopt);
  }
  if (std::holds_alternative<integration::BranchPublish::Moved>(published->value)) {
    return attempt.verdict("BLOCKED",
                           {fmt::format("{} is done, but its commit {} is not on origin's {}, which moved on without "
                                        "it; rebase {} onto origin's {}, push it, and the landing is complete",
                                        attempt.id, shown, branch, branch, branch)},
                           {}, std::nullopt);
  }
  (void)cw::remove_worktree(repo, attempt.id, false);
  integration::delete_execution_branch_if_merged(repo, attempt.id);
  LandVerdict v = attempt.verdict("LANDED", {}, {}, std::nullopt);
  v.integration = std::holds_alternative<integration::BranchPublish::Published>(published->value)
                      ? fmt::format("already landed — {} is on origin's {}", shown, branch)
                      : fmt::format("already landed — {} is on {}", shown, branch);
  return v;
}

// Evaluates a frozen candidate against its recorded results and, once they clear it,
// integrates it and marks the issue Done; `ws` is the project the candidate was measured on.
base::Result<LandVerdict> land_candidate(Attempt& attempt, workspace::Workspace& ws,
                                         const CompletionCandidateMeasurements& measured, const fs::path& repo,
                                         bool completes_plan) {
  const fs::path& root = attempt.root;
  const std::string& id = attempt.id;
  const VerificationCandidate candidate{measured.commit, measured.tree};
  Issue* current = find_issue(ws.issues, id);
  const optional<VerificationCandidate> previous = verification_candidate(*current);
  // An unchanged candidate is recorded already: saving it again would publish nothing new.
  if (previous != candidate) {
    set_verification_candidate(*current, candidate);
    if (auto s = ws.save(); !s) return s.error();
  }
  const auto waiting = [&](std::string status, std::vector<std::string> reasons) {
    LandVerdict v = attempt.verdict(std::move(status), std::move(reasons), gates_deferred_before_integration(),
                                    measured.scope);
    v.verification_candidate = candidate;
    return v;
  };
  if (previous != candidate) {
    std::vector<std::string> reasons;
    if (verification_requirements(*current).empty()) reasons.emplace_back(kNoRequirementsNote);
    return waiting("PENDING_VERIFICATION", std::move(reasons));
  }
  if (auto unmet = verification_evaluation(*current, candidate); !unmet.empty()) {
    return waiting("BLOCKED", std::move(unmet));
  }

  // An issue that cannot be marked Done is refused before its candidate reaches the branch.
  {
    std::vector<Issue> trial = ws.issues;
    if (auto s = service::land_issue_by_id(trial, id); !s) return s.error();
  }
  const auto integration_failed = [&](std::string reason) {
    LandVerdict v = attempt.verdict("BLOCKED", {std::move(reason)}, {}, measured.scope);
    v.verification_candidate = candidate;
    return v;
  };
  const SeenOwnership seen = SeenOwnership::of(ws, *current);
  auto integrated = integration::integrate_done_commit(repo, id, seen.guard(repo));
  if (!integrated.ok()) return integration_failed(fmt::format("verified candidate could not integrate: {}", integrated.message()));
  std::string note;
  using Outcome = integration::IntegrationOutcome;
  const auto* ff = std::get_if<Outcome::FastForwarded>(&integrated->value);
  if (auto* refused = std::get_if<Outcome::Refused>(&integrated->value)) {
    return attempt.verdict("BLOCKED", {std::move(refused->reason)}, {}, measured.scope);
  }
  if (std::holds_alternative<Outcome::NotFastForward>(integrated->value)) {
    return integration_failed("verified candidate cannot fast-forward the default branch; rebase, reverify, and retry");
  } else if (ff != nullptr) {
    note = ff->pushed ? fmt::format("fast-forwarded {} and pushed", ff->branch)
                      : fmt::format("fast-forwarded {} (push deferred — local only)", ff->branch);
  } else {
    note = "candidate already integrated";
  }

  // The code is on the branch: the focus is cleared now, so the Done record's commit carries it too.
  (void)focus::clear_explicit_current_focus_issue_id_if_matches(root, id);
  optional<workspace::Workspace> saved;
  const auto marked = mark_landed(root, id, attempt.kestrune.recorded_json(), candidate, completes_plan, seen,
                                  ff != nullptr ? ff->store_tip : std::nullopt, saved);
  const std::string where = ff != nullptr && !ff->pushed ? "this clone's" : "origin's";
  if (marked.ok() && *marked) {
    return base::error(fmt::format("{}'s code reached {} {} (commit {}), but before its Done record was written its "
                                   "ownership changed on origin: {}",
                                   id, where, integration::integration_branch_or_default(repo),
                                   candidate.commit.substr(0, 12), **marked));
  }
  if (const auto& s = marked; !s) {
    return base::reworded(s.error(), fmt::format(
        "{0}'s code is on {1} {2} (commit {3}), but its Done record could not be published: {4}. Run `olvet done "
        "{0}` (MCP: olvet_done) again to finish the landing",
        id, where, integration::integration_branch_or_default(repo), candidate.commit.substr(0, 12), s.message()));
  }
  (void)cw::remove_worktree(repo, id, false);
  integration::delete_execution_branch_if_merged(repo, id);
  attempt.issues = &saved->issues;
  LandVerdict v = attempt.verdict("LANDED", {}, {}, measured.scope);
  v.integration = std::move(note);
  return v;
}

}  // namespace

bool landing_finished_before(const Issue& issue) {
  return issue.status == Status::Done && issue.land_fact(kLandCommitFact).has_value();
}

std::optional<std::string> publish_checkout_for_landing(const fs::path& repo, const workspace::Workspace& ws,
                                                        std::string_view id) {
  const std::string branch = integration::integration_branch_or_default(repo);
  if (integration::current_branch(repo) != std::optional<std::string>(branch)) return std::nullopt;
  const auto head = integration::rev_parse(repo, "HEAD");
  if (!head) return std::nullopt;
  const Issue* issue = find_issue(ws.issues, id);
  if (issue == nullptr) return fmt::format("issue '{}' not found", id);
  auto published = integration::publish_branch_commit(repo, branch, *head, SeenOwnership::of(ws, *issue).guard(repo));
  if (!published.ok()) {
    return fmt::format("{} could not be published to origin: {}; nothing was marked done — land again once origin is "
                       "reachable",
                       branch, published.message());
  }
  if (std::holds_alternative<integration::BranchPublish::Moved>(published->value)) {
    return fmt::format("origin's {0} has commits this checkout lacks; nothing was marked done — bring them in (`git "
                       "pull --rebase origin {0}`) and land again",
                       branch);
  }
  if (auto* refused = std::get_if<integration::BranchPublish::Refused>(&published->value)) return refused->reason;
  return std::nullopt;
}

base::Result<LandVerdict> land_core(const fs::path& root, std::string_view id, workspace::Workspace* loaded,
                                    const CompletionCandidateMeasurements* measured) {
  // ----- preparation: nothing is written
  optional<workspace::Workspace> fresh;
  auto project = project_of(root, loaded, fresh);
  if (!project.ok()) return project.error();
  loaded = *project;
  workspace::Workspace& ws = *loaded;
  const Issue* found = find_issue(ws.issues, id);
  if (found == nullptr) return base::error(fmt::format("issue '{}' not found", id));
  const Issue& issue = *found;

  Attempt attempt{root, std::string(id), cv::validate_scope_contract(issue.description),
                  cv::validate_resolution_contract(issue.resolution), {}, {}, false, &ws.issues};
  const optional<std::string> base_commit = issue.base_commit;
  const std::vector<std::string> declared_files = issue.files;
  const std::string message = commit_message::synthesize_commit_message(issue);
  const bool version_missing = ws.version_config.has_value() && !issue.version_impact.has_value();
  const bool umbrella = completed_umbrella(ws.issues, issue);

  const auto repo_found = runtime::find_repo_root(root);
  const optional<fs::path> repo = repo_found.ok() ? optional<fs::path>(*repo_found) : std::nullopt;
  const optional<fs::path> worktree = repo ? execution_worktree(*repo, id) : std::nullopt;
  attempt.kestrune = vs::KestruneVerification::read(worktree);
  if (repo && landing_finished_before(issue)) return finished_landing(attempt, *repo, issue);
  const optional<fs::path> landing_dir = worktree ? worktree : repo;
  const bool completes_plan =
      service_release::active_plan_completion_after_issue_done(plan::AllPlans::load(root), ws, id).has_value();

  // The caller's gates cleared this unchanged candidate just now: they are not run again.
  // An umbrella is measured here, since its proof changes what the gates measure.
  if (measured != nullptr && worktree && !umbrella) return land_candidate(attempt, ws, *measured, *repo, completes_plan);

  optional<std::string> staged;
  if (worktree) {
    auto tree = cw::stage_worktree_all(*worktree);
    if (!tree.ok()) return tree.error();
    staged = std::move(*tree);
  }
  bool umbrella_proven = false;
  if (umbrella && repo) {
    umbrella_proven = staged ? integration::staged_tree_matches_execution_tip(*repo, id, *staged)
                             : integration::execution_branch_absent_or_merged(*repo, id);
  }

  // ----- advisories, never blocking
  if (worktree && staged && base_commit && !umbrella_proven) {
    code_advisories(*worktree, *base_commit, *staged, declared_files, attempt.advisories);
  }
  if (landing_dir) morvex_index_advisory(*landing_dir, worktree.has_value(), attempt.advisories);

  // ----- reasons and the completion gates
  std::vector<std::string> reasons;
  if (!worktree && landing_dir && runtime::has_dirty_tracked_tree(*landing_dir)) {
    reasons.emplace_back("uncommitted tracked changes — commit or stash before landing");
    attempt.dirty_tree = true;
  }
  if (!attempt.scope_contract.complete) {
    reasons.push_back(
        fmt::format("Scope Contract incomplete (missing: {})", fmt::join(attempt.scope_contract.missing, ", ")));
  }
  if (!attempt.resolution_contract.complete) {
    reasons.push_back(fmt::format("Resolution Contract incomplete (missing: {})",
                                  fmt::join(attempt.resolution_contract.missing, ", ")));
  }
  if (umbrella && !umbrella_proven) reasons.emplace_back(kUmbrellaReason);
  if (version_missing) reasons.push_back(version_impact_reason(id));

  // A proven umbrella closes without content of its own: no measurement and no done-commit.
  auto outcome = run_completion_gates(repo, worktree, landing_dir, umbrella_proven ? std::nullopt : base_commit, id,
                                      attempt.dirty_tree, std::move(reasons), root, staged,
                                      worktree && !umbrella_proven ? optional<std::string>(message) : std::nullopt,
                                      &ws);

  // ----- the outcome
  if (auto* block = std::get_if<CompletionBlock>(&outcome.value)) {
    return attempt.verdict("BLOCKED", std::move(block->reasons), std::move(block->not_evaluated),
                           std::move(block->scope));
  }

  if (auto* measured = std::get_if<CompletionMeasurements>(&outcome.value)) {
    std::vector<Issue> trial = ws.issues;
    if (auto s = service::land_issue_by_id(trial, id); !s) return s.error();
    if (repo) {
      if (auto refused = publish_checkout_for_landing(*repo, ws, id)) {
        return attempt.verdict("BLOCKED", {std::move(*refused)}, {}, std::nullopt);
      }
    }
    if (auto s = service::land_issue_by_id(ws.issues, id); !s) return s.error();
    Issue* landed = find_issue(ws.issues, id);
    landed->set_land_fact(kKestruneLandFact, attempt.kestrune.recorded_json());
    std::string actor = "unattributed";
    if (landed->owner_id) {
      actor = *landed->owner_id;
    } else if (auto person = service_people::resolve_owner_person(ws); person.ok()) {
      actor = *person;
    }
    if (auto s = close_and_save(ws, root, id, actor, completes_plan, std::nullopt); !s) return s.error();
    (void)focus::clear_explicit_current_focus_issue_id_if_matches(root, id);
    LandVerdict v = attempt.verdict("LANDED", {}, {}, std::nullopt);
    v.correctness_gate = std::move(measured->correctness_gate);
    return v;
  }

  return land_candidate(attempt, ws, std::get<CompletionCandidateMeasurements>(outcome.value), *repo,
                        completes_plan);
}

base::Result<LandVerdict> land(const fs::path& root, std::string_view id, workspace::Workspace* loaded,
                               const CompletionCandidateMeasurements* measured) {
  optional<workspace::Workspace> fresh;
  auto project = project_of(root, loaded, fresh);
  if (!project.ok()) return project.error();
  loaded = *project;
  optional<std::string> base_commit;
  if (const Issue* issue = find_issue(loaded->issues, id)) base_commit = issue->base_commit;
  auto verdict = land_core(root, id, loaded, measured);
  if (!verdict.ok() || verdict->status != "LANDED") return verdict;
  const fs::path build_source(main_dispatch::build_settings::build_source_path);
  // Whether the landing changed files matters only in the repository the program was built from.
  if (!built_from(root, build_source)) return verdict;
  bool changed = verdict->scope && verdict->scope->file_count >= 1;
  if (!changed && base_commit) {
    changed = sc::check_scope_with(root, *base_commit, scope_limits_for(sc::WorkStyle::Balanced)).file_count >= 1;
  }
  verdict->reinstall = reinstall_fact_for_landed_change(root, build_source, changed);
  return verdict;
}

}  // namespace olvet::model::gates
