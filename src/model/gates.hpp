// Lifecycle gates: what may begin, end or land an issue, and the warnings about bypassing them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/model/scope_check.hpp"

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

// Loads the project afresh; never fails.
LifecycleSnapshot lifecycle_snapshot(const std::filesystem::path& root, std::string_view issue_id, bool blocked,
                                     bool dirty_tree);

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

// Objects with their keys in ascending order; absent snapshot members left out.
void to_json(base::json::Json& out, const LifecycleSnapshot& snapshot);
void to_json(base::json::Json& out, const ScopeView& view);

// Warnings that hotfixes are becoming a habit, in this order.
enum class HotfixNag { Consecutive, Frequency };

// Pure; over the loaded issues.
std::vector<HotfixNag> current_hotfix_nags(const std::vector<model_types::Issue>& issues);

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
