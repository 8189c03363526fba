#pragma once
// Where the open project stands, as the home shell shows it: the status facts (store
// publication and currency, the code branch against its upstream, the publisher's health,
// where the history is kept, the recent projects), gathered on the blocking pool, and the
// texts derived from them: the durability chip, the "Project status" modal's catch-up
// block and the project switcher's list.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/model/durability_state.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/project_registry.hpp"
#include "src/model/publish_state.hpp"
#include "src/model/publisher.hpp"

namespace olvet::ui::home::status_facts {

using main_dispatch::handlers::handlers_status::CodeBranchReport;
using model::durability_state::DurabilityState;
using model::project_registry::ProjectEntry;
using model::publish_state::StoreCurrency;
using model::publisher::PublishHealth;

inline constexpr std::size_t kRecentProjects = 6;
inline constexpr std::size_t kSwitcherProjects = 5;

// One side of a conflicting record: who changed it last there and when (the author and
// time of the side's last commit of it), and what it holds.
struct ConflictSide {
  std::string who;   // the commit's author; empty when not known
  std::string when;  // the commit's author time as "YYYY-MM-DD HH:MM"; empty when not known
  bool deleted = false;
  friend bool operator==(const ConflictSide&, const ConflictSide&) = default;
};
// A field in which the two sides of an issue differ, as the conflict dialog shows it.
struct ConflictField {
  std::string name;
  std::string mine;
  std::string theirs;
  friend bool operator==(const ConflictField&, const ConflictField&) = default;
};
// A record changed both here and at origin: this computer's side, the other copy's, and
// for an issue the fields in which they differ.
struct ConflictDetail {
  std::string path;    // the store path
  std::string record;  // "ISS-01"
  ConflictSide mine;
  ConflictSide theirs;
  std::vector<ConflictField> fields;
  friend bool operator==(const ConflictDetail&, const ConflictDetail&) = default;
};

struct ShellStatusFacts {
  std::string store_label = "unverified";  // "pending", "local", "synced", "behind", "unverified"
  CodeBranchReport code_branch;
  std::vector<ProjectEntry> projects;  // at most 6, most recently opened first
  PublishHealth publish_health;
  std::uint32_t store_unpublished = 0;
  StoreCurrency store_currency = StoreCurrency::Unverified;
  std::optional<DurabilityState> durability;  // absent only before the first computation
  // The records changed both here and on origin (store paths), looked up while the store
  // holds what origin lacks: the choice `olvet resolve-store` offers is needed.
  std::vector<std::string> store_conflicts;
  // What each side of those records holds, in the same order (read when they are found).
  std::vector<ConflictDetail> conflict_details;

  friend bool operator==(const ShellStatusFacts&, const ShellStatusFacts&) = default;
};

// The publisher's health as the store's refs bear it out: a failed or conflicting publish
// that a later push overtook (nothing left that origin lacks, as last seen, and origin's
// copy known) is no longer the state of the project, however long the publisher waits
// before its next attempt.
PublishHealth settled_publish_health(PublishHealth health,
                                     const std::vector<model::publish_state::RefPublishState>& states);

// The facts before the first computation: "Checking backup".
ShellStatusFacts initial_status_facts();

// Blocking (git, files); never fails: each missing piece takes its default.
ShellStatusFacts compute_shell_status_facts(const std::filesystem::path& workspace);

struct DurabilityChip {
  std::string label;
  std::string explanation;
  std::string_view tone;  // "ok", "pending" or "attention"

  friend bool operator==(const DurabilityChip&, const DurabilityChip&) = default;
};

DurabilityChip durability_chip(const ShellStatusFacts& facts);

// Blocking (git): both sides of each conflicting store path, this computer's store ref
// against origin's as last fetched.
std::vector<ConflictDetail> conflict_details(const std::filesystem::path& workspace,
                                             const std::vector<std::string>& paths);

// The record a store path names ("ISS-01" for ".olvet/records/issues/ISS-01.rec").
std::string conflict_record_name(std::string_view path);

// The sides the status modal offers for the store's conflicts, with the words
// `olvet resolve-store` takes.
struct ConflictChoice {
  model::git_remote::store::StoreConflictSide side;
  std::string_view word;
  std::string_view label;
};
inline constexpr ConflictChoice kConflictChoices[] = {
    {model::git_remote::store::StoreConflictSide::KeepMine, "keep-mine", "Keep this computer's version"},
    {model::git_remote::store::StoreConflictSide::TakeRemote, "take-remote", "Take the other copy's version"},
    {model::git_remote::store::StoreConflictSide::Newest, "newest", "Keep the newest change"},
};

// Blocking (git, network): resolves every conflict with the side, as `olvet resolve-store`
// does; whether it did, and the line the status modal shows.
struct ConflictResolution {
  bool resolved = false;
  std::string line;
};
ConflictResolution resolve_conflicts(const std::filesystem::path& workspace, const ConflictChoice& choice);

// The catch-up block of the status modal: nothing, a "Catch up" button, or the blocked
// form with its reason and instruction.
struct CatchUpBlock {
  enum class Kind { None, Button, Blocked };
  Kind kind = Kind::None;
  std::string reason;
  std::string instruction;

  friend bool operator==(const CatchUpBlock&, const CatchUpBlock&) = default;
};

CatchUpBlock catch_up_block(const CodeBranchReport& branch);

// Up to five projects other than the one at `project_root`, in order.
std::vector<ProjectEntry> switcher_projects(const std::vector<ProjectEntry>& projects,
                                            const std::filesystem::path& project_root);

}  // namespace olvet::ui::home::status_facts
