#pragma once
// The store doctor: whether a repository's project store is durable and published, and
// one bounded repair. `diagnose` changes nothing; `heal` walks a fixed sequence (guard,
// untrack, reconcile or re-snapshot, publish) and never repeats or loops.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/zero_byte.hpp"
#include "src/model/project_store/types.hpp"

namespace olvet::model::doctor {

using git_remote::store_drift::StoreDrift;
using git_remote::zero_byte::ZeroByteStoreRegression;

using project_store::types::QuarantinedRecord;

// A plan entry naming a local issue with no record file (an unreadable file is a
// quarantined record instead).
struct DanglingRef {
  std::string plan;  // "Backlog" for the default plan, else the plan's name
  std::string issue_id;
  friend bool operator==(const DanglingRef&, const DanglingRef&) = default;
};

// A local ref holding commits its remote-tracking ref lacks.
struct RefAhead {
  std::string local_ref;
  std::string remote_ref;
  std::uint32_t ahead_by = 0;
  friend bool operator==(const RefAhead&, const RefAhead&) = default;
};

struct DoctorReport {
  std::vector<std::string> tracked_store_paths;  // as git lists them
  std::vector<DanglingRef> dangling_plan_refs;
  std::vector<QuarantinedRecord> quarantined_records;  // as the load set them aside
  std::vector<RefAhead> ahead;
  std::vector<ZeroByteStoreRegression> zero_byte_regressions;
  std::optional<std::string> store_unreadable;
  StoreDrift store_drift = StoreDrift::NoStore;
  // Asked of origin (bounded): it has no store ref while this clone holds a store.
  bool origin_lacks_store = false;
  // This clone's store and origin's share no history.
  bool started_apart = false;
  // Worktrees an interrupted add left half made, which fail every fetch: what to do for each.
  std::vector<std::string> half_made_worktrees;
  friend bool operator==(const DoctorReport&, const DoctorReport&) = default;
};

// Nothing tracked, dangling, quarantined, ahead or regressed, the store readable, and the working
// records in sync with the store ref or without one. The rule of every front end.
bool is_healthy(const DoctorReport& report);

struct HealOutcome {
  std::vector<std::string> untracked_paths;
  std::string publish;
  std::vector<DanglingRef> unrecoverable_danglers;  // always the report's: lost bodies are never rebuilt
  std::vector<ZeroByteStoreRegression> refused_zero_byte_regressions;
  // Each unreadable record file put back from its last good copy on the store ref:
  // its path under the repository, and where the unreadable file was moved.
  struct Restored {
    std::string path;
    std::string set_aside;
    friend bool operator==(const Restored&, const Restored&) = default;
  };
  std::vector<Restored> restored_records;
  bool resnapshotted = false;
  bool reconciled_from_ref = false;
  // Issues whose landing this clone's main holds unfinished: main is then not published.
  std::vector<std::string> unfinished_landings;
  friend bool operator==(const HealOutcome&, const HealOutcome&) = default;
};

inline constexpr std::string_view kResnapshotMessage = "chore(olvet): doctor re-snapshot store (DURA-05)";
inline constexpr std::string_view kZeroByteNotPublished = "not attempted: zero-byte store regression refused";

// Fails only when the zero-byte inspection fails.
base::Result<DoctorReport> diagnose(const std::filesystem::path& path);

// A step that fails ends the heal with its message, the steps before it done; a failed
// publish does not fail it. Unreadable record files are restored from their last good
// copy in the store ref's history before anything is snapshotted; one with no such
// copy ends the heal there, so damaged bytes are never committed or published.
base::Result<HealOutcome> heal(const std::filesystem::path& path, const DoctorReport& report);

// Moves the unreadable file at `.olvet/<quarantined.path>` under `.olvet/quarantine/`
// and writes in its place the newest copy on the store ref's history that reads and
// verifies; refused, with the file left alone, when there is none.
base::Result<HealOutcome::Restored> restore_quarantined_record(const std::filesystem::path& root,
                                                               const QuarantinedRecord& quarantined);

// What origin holds that this clone lacks, asked of origin itself (bounded by the store
// push limit): commits on the integration branch, commits on the store ref; `unreachable`
// says why origin could not be asked.
struct OriginNews {
  bool code = false;
  bool store = false;
  std::optional<std::string> unreachable;
  friend bool operator==(const OriginNews&, const OriginNews&) = default;
};
OriginNews origin_news(const std::filesystem::path& root);

// `git rev-parse --verify --quiet` of the ref exited 0.
bool ref_exists(const std::filesystem::path& root, std::string_view ref);

}  // namespace olvet::model::doctor
