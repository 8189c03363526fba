// Lifecycle gates: what may begin, end or land an issue, and the warnings about bypassing them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/model_types.hpp"
#include "src/model/scope_check.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/verification_signal.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::gates {

// ----- gate facts ----------------------------------------------------------------------
//
// Named entries of an issue's extra fields. A fact is read from the first entry of its
// name, set by overwriting that entry in place or else appending one, and cleared by
// removing every entry of the name; other entries keep their place.

inline constexpr std::string_view kVerificationRequirementsFact = "olvet:verification_requirements";
inline constexpr std::string_view kVerificationCandidateFact = "olvet:verification_candidate";
inline constexpr std::string_view kVerificationResultsFact = "olvet:verification_results";
inline constexpr std::string_view kVerificationWaiversFact = "olvet:verification_waivers";

// The value of the first entry named `key`.
std::optional<std::string_view> issue_fact(const model_types::Issue& issue, std::string_view key);
void set_issue_fact(model_types::Issue& issue, std::string_view key, std::string value);
void clear_issue_fact(model_types::Issue& issue, std::string_view key);

// ----- verification records --------------------------------------------------------------
//
// Stored as compact JSON facts, keys in declared order. A fact is unreadable (and reads as
// empty or none) when it is not one JSON value of the record's type: malformed, trailing
// text, a key missing or given twice, a wrong type, a class word other than the three.
// Unknown keys are ignored.

enum class VerificationClass { Invariant, Required, Advisory };

// Trimmed, then exactly "invariant", "required" or "advisory".
base::Result<VerificationClass> parse_verification_class(std::string_view text);

struct VerificationRequirement {
  std::string name;
  VerificationClass class_ = VerificationClass::Required;
  friend bool operator==(const VerificationRequirement&, const VerificationRequirement&) = default;
};

// The change that results and waivers are bound to: full ids, compared as exact text.
struct VerificationCandidate {
  std::string commit;
  std::string tree;
  friend bool operator==(const VerificationCandidate&, const VerificationCandidate&) = default;
};

struct VerificationResult {
  std::string name;
  bool passed = false;
  VerificationCandidate candidate;
  std::string evidence;
  friend bool operator==(const VerificationResult&, const VerificationResult&) = default;
};

struct VerificationWaiver {
  std::string name;
  VerificationCandidate candidate;
  std::string failed_evidence;
  std::string explanation;
  std::string approved_by;
  friend bool operator==(const VerificationWaiver&, const VerificationWaiver&) = default;
};

// The compact stored form of each record, as the facts hold it.
std::string verification_json(const VerificationRequirement& r);
std::string verification_json(const VerificationCandidate& c);
std::string verification_json(const VerificationResult& r);
std::string verification_json(const VerificationWaiver& w);
std::string verification_json(const std::vector<VerificationRequirement>& list);
std::string verification_json(const std::vector<VerificationResult>& list);
std::string verification_json(const std::vector<VerificationWaiver>& list);

std::vector<VerificationRequirement> verification_requirements(const model_types::Issue& issue);
std::vector<VerificationResult> verification_results(const model_types::Issue& issue);
std::vector<VerificationWaiver> verification_waivers(const model_types::Issue& issue);
std::optional<VerificationCandidate> verification_candidate(const model_types::Issue& issue);

// The three operations check everything before their first change and never save: on
// success the caller saves the workspace; on an error the issue is unchanged.
base::Status configure_verification_requirements(workspace::Workspace& workspace, std::string_view issue_id,
                                                 const std::vector<VerificationRequirement>& requirements);
base::Status record_verification_result(workspace::Workspace& workspace, std::string_view issue_id,
                                        const VerificationResult& result);
base::Status approve_verification_waiver(workspace::Workspace& workspace, std::string_view issue_id,
                                         const VerificationWaiver& waiver);

// Freezes the candidate; an equal readable one changes nothing, any other replaces it and
// clears the results and waivers.
void set_verification_candidate(model_types::Issue& issue, const VerificationCandidate& candidate);

// What keeps the candidate from being verified, one text per requirement at most, in
// requirement order; empty when it is verified.
std::vector<std::string> verification_evaluation(const model_types::Issue& issue,
                                                 const VerificationCandidate& candidate);

// ----- lifecycle snapshot and scope view ---------------------------------------------------

// Where an issue stands after a gate: its status word ("ACTIVE" ... "DECLINED", "unknown"
// when the project or the issue cannot be found), whether its execution worktree exists,
// and the one next step that gets it unstuck.
struct LifecycleSnapshot {
  std::string issue_status;
  std::string worktree;  // "present" or "absent"
  std::optional<std::string> worktree_path;
  std::optional<std::string> next_recovery;
  friend bool operator==(const LifecycleSnapshot&, const LifecycleSnapshot&) = default;
};

// Reads the issue's status from `issues`, or loads the project afresh without them; never
// fails.
LifecycleSnapshot lifecycle_snapshot(const std::filesystem::path& root, std::string_view issue_id, bool blocked,
                                     bool dirty_tree, const std::vector<model_types::Issue>* issues = nullptr);

// The JSON face of a scope check: the counts and lists of its result and the verdict word
// ("PASS", "WARN" or "BLOCK") of the gate that built it.
struct ScopeView {
  std::string verdict;
  std::uint64_t file_count = 0;
  std::uint64_t subsystem_count = 0;
  std::vector<std::string> files;
  std::vector<std::string> subsystems;
  friend bool operator==(const ScopeView&, const ScopeView&) = default;
};

ScopeView scope_view(const scope_check::ScopeCheckResult& result, std::string verdict);
// "PASS", "WARN" or "BLOCK".
std::string_view scope_verdict_word(scope_check::ScopeVerdict verdict);

// Objects with their keys in ascending order; absent snapshot members left out.
void to_json(base::json::Json& out, const LifecycleSnapshot& snapshot);
void to_json(base::json::Json& out, const ScopeView& view);

// ----- shared by the gates ----------------------------------------------------------------

// The first issue whose id equals `id` exactly (case-sensitive), or none.
model_types::Issue* find_issue(std::vector<model_types::Issue>& issues, std::string_view id);
const model_types::Issue* find_issue(const std::vector<model_types::Issue>& issues, std::string_view id);

// The issue's execution worktree under the repository root, when one is there (any kind of
// entry). Only an id that names a worktree has one: "../.." or "" is never joined to a path.
std::optional<std::filesystem::path> execution_worktree(const std::filesystem::path& repo_root,
                                                        std::string_view issue_id);

// The scope limits of a work style; an unset style gets the balanced row.
scope_check::ScopeLimits scope_limits_for(std::optional<scope_check::WorkStyle> style);
// The limits of the store metadata's work style; balanced when it cannot be read.
scope_check::ScopeLimits project_scope_limits(const std::filesystem::path& root);

// An umbrella whose decomposition is complete: it lists children, is not Done itself, and
// each child id names a Done issue.
bool completed_umbrella(const std::vector<model_types::Issue>& issues, const model_types::Issue& issue);

// Why a version-managed project refuses to complete an issue without a version impact.
std::string version_impact_reason(std::string_view issue_id);

// ----- start, attach and activate ----------------------------------------------------------

// Completeness of a contract over its four labels, missing labels in label order. JSON
// {"complete","missing"}.
using ContractView = service::contract_validation::ContractCheck;
void contract_view_json(base::json::Json& out, const ContractView& view);

struct BeginGateOutcome {
  ContractView scope_contract;
  bool startable = false;  // not retired and no unfinished dependency
  std::vector<std::string> reasons;
  friend bool operator==(const BeginGateOutcome&, const BeginGateOutcome&) = default;
};

// "STARTED", "ATTACHED", "ACTIVE" or "BLOCKED"; `blocked` exactly for "BLOCKED".
struct BeginVerdict {
  std::string status;
  bool blocked = false;
  ContractView scope_contract;
  bool startable = false;
  std::optional<std::string> worktree;
  std::vector<std::string> reasons;
  friend bool operator==(const BeginVerdict&, const BeginVerdict&) = default;
};

// "worktree" left out when absent.
void to_json(base::json::Json& out, const BeginVerdict& verdict);

// The Scope Contract of the issue of that id (all labels missing when there is none).
ContractView current_scope_contract(const std::vector<model_types::Issue>& issues, std::string_view id);
// The issue must be in the workspace. Dependencies are matched by issue id alone: the
// project of a cross-project entry is not consulted.
BeginGateOutcome begin_gates(const workspace::Workspace& workspace, std::string_view id);

// Takes ownership for the acting person, records the base commit and start time, and makes
// the execution worktree; the owner attaches again. Refusals are verdicts and change nothing.
base::Result<BeginVerdict> start(const std::filesystem::path& root, std::string_view id);
// `start` over a workspace the caller loaded from `root`: a concurrent start saved since that
// load makes the save fail with the store's ownership refusal.
base::Result<BeginVerdict> start_loaded(workspace::Workspace& workspace, const std::filesystem::path& root,
                                        std::string_view id);
// Marks the issue Active and focused; no ownership, no worktree.
base::Result<BeginVerdict> set_active(const std::filesystem::path& root, std::string_view id);

// ----- finish, hand-off and the ownership fence ----------------------------------------------

// "FINISHED" or "BLOCKED".
struct FinishVerdict {
  std::string status;
  bool blocked = false;
  bool worktree_removed = false;
  std::optional<git_remote::claims_worktree::PreservedWork> preserved;
  std::vector<std::string> reasons;
  friend bool operator==(const FinishVerdict&, const FinishVerdict&) = default;
};

// "HANDED_OFF", "NOOP" or "BLOCKED".
struct HandoffVerdict {
  std::string status;
  bool blocked = false;
  std::string id;
  std::optional<std::string> previous_owner;
  std::optional<std::string> owner;
  std::uint64_t ownership_epoch = 0;
  std::vector<std::string> reasons;
  friend bool operator==(const HandoffVerdict&, const HandoffVerdict&) = default;
};

// "preserved" left out when absent; the owners null when absent.
void to_json(base::json::Json& out, const FinishVerdict& verdict);
void to_json(base::json::Json& out, const HandoffVerdict& verdict);

// Releases the acting person's ownership and tears the execution worktree down, keeping its
// uncommitted work as a commit on the execution branch.
base::Result<FinishVerdict> finish(const std::filesystem::path& root, std::string_view id);
// Passes the acting person's ownership to another registered person.
base::Result<HandoffVerdict> handoff(const std::filesystem::path& root, std::string_view id,
                                     std::string_view target_user_id);
// Why the acting person may not complete the issue; none when they may. Reads `loaded`, or
// loads the project afresh without it; a failed read is a reason too.
std::optional<std::string> ownership_fence_reason(const std::filesystem::path& root, std::string_view id,
                                                  const workspace::Workspace* loaded = nullptr);
// Brings the working store up to origin's before an ownership change reads who holds an
// issue, so a hand-off or takeover made in another clone is seen; a failure is left to the
// authority check of the save that follows.
void refresh_ownership_view(const std::filesystem::path& root);

// ----- completion gates ------------------------------------------------------------------------

// Why nothing was committed.
struct CompletionBlock {
  struct Reasons {
    bool scope_only = false;  // the scope limit was the only reason
    friend bool operator==(const Reasons&, const Reasons&) = default;
  };
  struct Failure {
    std::string text;  // what failed underneath
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  std::variant<Reasons, Failure> kind;
  std::vector<std::string> reasons;
  std::vector<std::string> not_evaluated;
  std::optional<ScopeView> scope;
  std::optional<std::string> correctness_gate;  // always absent
  bool dirty_tree = false;
  friend bool operator==(const CompletionBlock&, const CompletionBlock&) = default;
};

// Nothing blocks and there is no execution worktree.
struct CompletionMeasurements {
  std::optional<ScopeView> scope;
  std::string correctness_gate;  // the outside verifier's note
  std::optional<std::string> integration;
  std::optional<std::string> commit;
  std::optional<std::string> tree;
  bool dirty_tree = false;
  friend bool operator==(const CompletionMeasurements&, const CompletionMeasurements&) = default;
};

// Nothing blocks; the worktree's HEAD is the done-commit.
struct CompletionCandidateMeasurements {
  std::string commit;
  std::string tree;
  std::optional<ScopeView> scope;
  friend bool operator==(const CompletionCandidateMeasurements&, const CompletionCandidateMeasurements&) = default;
};

struct CompletionGateOutcome {
  std::variant<CompletionBlock, CompletionMeasurements, CompletionCandidateMeasurements> value;
  friend bool operator==(const CompletionGateOutcome&, const CompletionGateOutcome&) = default;
};

// The checks not made while a gate blocks, in this order.
std::vector<std::string> gates_deferred_before_commit();

// Adds lint, the ownership fence and the scope limit to the caller's reasons; when none
// blocks, commits the staged tree with the message on the worktree's HEAD (or takes that
// HEAD as it is) as the candidate, or without a worktree reports the outside verifier's
// record of the landing directory's tree. Never fails: a failure is a block. `loaded` is the
// project the caller read (lint and the fence read it); without it they load it afresh.
CompletionGateOutcome run_completion_gates(const std::optional<std::filesystem::path>& repo_root,
                                           const std::optional<std::filesystem::path>& worktree,
                                           const std::optional<std::filesystem::path>& landing_dir,
                                           const std::optional<std::string>& base_commit, std::string_view issue_id,
                                           bool dirty_tree, std::vector<std::string> reasons,
                                           const std::optional<std::filesystem::path>& project_root,
                                           const std::optional<std::string>& staged_tree,
                                           const std::optional<std::string>& commit_message,
                                           const workspace::Workspace* loaded = nullptr);

// ----- land --------------------------------------------------------------------------------

// The land fact names as given to `Issue::set_land_fact` and `Issue::land_fact`: the
// landing identity is stored under the prefix twice ("olvet:land:olvet:land:commit").
inline constexpr std::string_view kKestruneLandFact = "kestrune_verification";
inline constexpr std::string_view kLandCommitFact = "olvet:land:commit";
inline constexpr std::string_view kLandTreeFact = "olvet:land:tree";

// A landing that changed the source the running program was built from.
struct ReinstallFact {
  bool required = true;
  std::string reason;
  std::string remedy;
  friend bool operator==(const ReinstallFact&, const ReinstallFact&) = default;
};

// "LANDED", "BLOCKED" or "PENDING_VERIFICATION".
struct LandVerdict {
  std::string status;
  bool blocked = false;
  bool dirty_tree = false;
  std::optional<ReinstallFact> reinstall;
  std::optional<VerificationCandidate> verification_candidate;
  std::optional<ScopeView> scope;
  ContractView scope_contract;
  ContractView resolution_contract;
  std::optional<std::string> correctness_gate;
  verification_signal::KestruneVerification kestrune_verification;
  std::optional<std::string> integration;
  std::vector<std::string> reasons;
  std::vector<std::string> not_evaluated;
  std::vector<std::string> advisories;
  LifecycleSnapshot lifecycle;
  friend bool operator==(const LandVerdict&, const LandVerdict&) = default;
};

// "scope" and "correctness_gate" null when absent; "reinstall", "verification_candidate",
// "integration", "not_evaluated" and "advisories" left out when absent or empty.
void to_json(base::json::Json& out, const LandVerdict& verdict);
void to_json(base::json::Json& out, const ReinstallFact& fact);

// The check not made before the recorded verification clears.
std::vector<std::string> gates_deferred_before_integration();

// Lands the issue: from its execution worktree through a verified candidate onto the
// integration branch, or directly when it has none. Waiting and refusals are verdicts.
// `loaded` is the project as the caller read it (used and changed instead of a fresh load);
// `measured` the unchanged frozen candidate the caller's completion gates just measured on
// it, so they are not run again.
base::Result<LandVerdict> land(const std::filesystem::path& root, std::string_view id,
                               workspace::Workspace* loaded = nullptr,
                               const CompletionCandidateMeasurements* measured = nullptr);
// `land` without the reinstall fact.
base::Result<LandVerdict> land_core(const std::filesystem::path& root, std::string_view id,
                                    workspace::Workspace* loaded = nullptr,
                                    const CompletionCandidateMeasurements* measured = nullptr);
// A Done issue with a recorded landing commit: its landing ran before (a retry).
bool landing_finished_before(const model_types::Issue& issue);
// Publishes the primary checkout's integration branch (when it is checked out) before a
// direct landing marks the issue Done, together with a store that holds the issue as `ws`
// does; the reason it cannot, or none.
std::optional<std::string> publish_checkout_for_landing(const std::filesystem::path& repo,
                                                        const workspace::Workspace& ws, std::string_view id);

// The fact when the landing changed files and the project's repository is the one the
// program was built from (both made canonical); none otherwise.
std::optional<ReinstallFact> reinstall_fact_for_landed_change(const std::filesystem::path& root,
                                                             const std::filesystem::path& build_source_path,
                                                             bool changed);
// Whether the project's repository is the one the program was built from (both made canonical).
bool built_from(const std::filesystem::path& root, const std::filesystem::path& build_source_path);
// The commit resolves, its tree is `tree`, and it is HEAD or an ancestor of HEAD.
bool landing_identity_verified(const std::filesystem::path& root, std::string_view commit, std::string_view tree);

// ----- hotfix --------------------------------------------------------------------------------

// Warnings that hotfixes are becoming a habit, in this order.
enum class HotfixNag { Consecutive, Frequency };

struct HotfixInput {
  std::string title;
  std::string what_changed;
  std::string why;
  std::string verification;
  std::string handoff;
  std::vector<std::string> files;
  std::optional<std::string> impact;
  std::vector<std::string> impact_facts;
};

struct HotfixVerdict {
  std::string status;  // "LANDED"
  std::string id;
  std::string commit;
  std::vector<std::string> files;
  bool published = false;
  // Why the fix and its record are in this clone only, when they are.
  std::optional<std::string> unpublished;
  std::optional<ScopeView> scope;
  std::vector<std::string> advisories;
  std::vector<HotfixNag> nag;
  friend bool operator==(const HotfixVerdict&, const HotfixVerdict&) = default;
};

// "advisories" and "nag" left out when empty.
void to_json(base::json::Json& out, const HotfixVerdict& verdict);

// Commits exactly the listed dirty tracked files of the primary checkout onto its integration
// branch and records them as a Done fix issue. Every refusal is an error text.
base::Result<HotfixVerdict> hotfix(const std::filesystem::path& path, HotfixInput input);

// The request's file entries trimmed, with "/" for "\\" and one leading "./" dropped, sorted
// and without repeats. Refuses the first empty or absolute entry, or one with a ".."
// component, quoted as it was sent, and an empty list.
base::Result<std::vector<std::string>> normalize_hotfix_files(const std::vector<std::string>& files);
// The dirty tracked files are exactly the listed ones.
base::Status require_exact_hotfix_files(const std::vector<std::string>& files, const std::vector<std::string>& dirty);
// Puts the index tree back; the error given, extended when that fails too.
std::string restore_hotfix_index(const std::filesystem::path& repo_root, std::string_view tree, std::string error);

// Pure; over the loaded issues.
std::vector<HotfixNag> current_hotfix_nags(const std::vector<model_types::Issue>& issues);

// ----- restore ---------------------------------------------------------------------------------

// One failed precondition: a fixed word and its text. JSON {"detail","kind"}.
struct RestoreRefusal {
  std::string kind;
  std::string detail;
  friend bool operator==(const RestoreRefusal&, const RestoreRefusal&) = default;
};

// "OK" or "REFUSED".
struct RestorePreviewVerdict {
  std::string status;
  std::string issue_id;
  std::optional<std::string> target_commit;
  std::optional<std::string> target_tree;
  std::optional<std::string> expected_head;
  std::vector<std::string> changed_paths;
  std::vector<std::string> reopen_issue_ids;
  std::vector<RestoreRefusal> refusals;
  friend bool operator==(const RestorePreviewVerdict&, const RestorePreviewVerdict&) = default;
};

// "RESTORED" or "REFUSED".
struct RestoreApplyVerdict {
  std::string status;
  std::string issue_id;
  std::optional<std::string> target_commit;
  std::optional<std::string> previous_head;
  std::optional<std::string> new_commit;
  std::vector<std::string> reopened;
  std::vector<RestoreRefusal> refusals;
  std::optional<std::string> publish;
  friend bool operator==(const RestoreApplyVerdict&, const RestoreApplyVerdict&) = default;
};

// Absent optional members left out.
void to_json(base::json::Json& out, const RestoreRefusal& refusal);
void to_json(base::json::Json& out, const RestorePreviewVerdict& verdict);
void to_json(base::json::Json& out, const RestoreApplyVerdict& verdict);

// The ids of the issues whose landed code the commits `target..head` hold: those the commits
// name in "Issue:" trailers (`named`, kept first) and every Done issue whose recorded landing
// commit is among them, trailer or not.
std::vector<std::string> undone_issue_ids(const std::filesystem::path& repo,
                                          const std::vector<model_types::Issue>& issues, std::string_view target,
                                          std::string_view head, std::vector<std::string> named);

// Every failed precondition of rewinding to the issue's landing commit; reads only.
base::Result<RestorePreviewVerdict> restore_assessment(const std::vector<model_types::Issue>& issues,
                                                       const std::filesystem::path& path, std::string_view id);
// Rewinds with one new commit when the assessment passes and HEAD is still `expected_head`,
// reopens the Done issues it undoes and publishes.
base::Result<RestoreApplyVerdict> restore_apply(const std::filesystem::path& path, std::string_view id,
                                                std::string_view expected_head);

}  // namespace olvet::model::gates

namespace base::enum_words {

template <>
struct EnumWords<olvet::model::gates::VerificationClass> {
  static constexpr std::string_view name = "VerificationClass";
  static constexpr std::array<std::string_view, 3> words{"invariant", "required", "advisory"};
};

template <>
struct EnumWords<olvet::model::gates::HotfixNag> {
  static constexpr std::string_view name = "HotfixNag";
  static constexpr std::array<std::string_view, 2> words{"CONSECUTIVE", "FREQUENCY"};
};

}  // namespace base::enum_words
