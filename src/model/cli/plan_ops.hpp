#pragma once
// What a plan means against the issues it names: one read-only snapshot of the own and
// the linked projects (`IssueResolver`), the derived working order of a plan, its ready
// front, the next item to work on, and the plan views.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"

namespace olvet::model::cli::plan_ops {

using model::plan::PlanEntry;
using model::plan::PlanExecutionState;
using model_types::Issue;
using model_types::Status;

// Issue id to issue of the own project, borrowed from a workspace or a resolver.
using IssueMap = std::unordered_map<std::string_view, const Issue*>;
IssueMap issue_map_of(const std::vector<Issue>& issues);

struct ResolvedPlanItem {
  std::string title;
  std::vector<std::string> blocked_by;
  std::vector<std::string> labels;
  bool done = false;
  Status status = Status::Active;
  PlanExecutionState execution_state = PlanExecutionState::Open;

  friend bool operator==(const ResolvedPlanItem&, const ResolvedPlanItem&) = default;
};

// The issues of one project by id: open addressing over one array. Each issue sits behind
// a shared pointer; snapshots never change, so copies of a resolver share them.
struct ProjectIssues {
  struct Slot {
    std::uint64_t hash = 0;  // 0: empty
    std::shared_ptr<const Issue> issue;
  };
  std::vector<Slot> slots;
  std::size_t count = 0;

  // Adds the issue, or replaces the one with its id.
  void insert_or_assign(Issue issue);
  const Issue* find(std::string_view issue_id) const;
  std::size_t size() const { return count; }
};

struct IssueResolver {
  // Keys are looked up as views, without building a string per lookup.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  // Project key ("local" for the own project) to issue id to issue.
  std::unordered_map<std::string, ProjectIssues, KeyHash, std::equal_to<>> snapshots;

  void insert(std::string_view project_key, Issue issue);
  // The snapshot under exactly this pair, or null.
  const Issue* find(std::string_view project_key, std::string_view issue_id) const;
  std::optional<Status> status(std::string_view project_key, std::string_view issue_id) const;
  std::optional<ResolvedPlanItem> resolve(std::string_view project_key, std::string_view issue_id) const;
  IssueMap local_issue_map() const;
};

// The own project under "local", every readable linked project under its key; never fails.
// With `own_issues`, those stand for the project's own issues instead of a load.
IssueResolver build_resolver(const std::filesystem::path& root, const std::vector<model_types::Issue>* own_issues = nullptr);

// The issues of a remote-only linked project, from its cache clone only.
base::Result<std::vector<Issue>> cached_remote_issues(const std::filesystem::path& root, std::string_view repo);

// Whether the entry may go into the active plan (`allow_done`: done and retired issues too).
base::Status validate_plan_entry(const std::filesystem::path& root, std::string_view project_key,
                                 std::string_view issue_id, bool allow_done);
base::Status validate_plan_entry(const IssueResolver& resolver, std::string_view project_key,
                                 std::string_view issue_id, bool allow_done);

// ----- derived order and ready front ------------------------------------------------

std::vector<PlanEntry> derived_plan_order(const std::filesystem::path& root, const std::vector<PlanEntry>& entries);
std::vector<PlanEntry> derived_plan_order_with_issues(const IssueMap& issues, const std::vector<PlanEntry>& entries);
// Local entries with their plan positions; nothing when no entry's issue has a recorded time.
std::optional<std::vector<PlanEntry>> derived_recorded_plan_order(
    const IssueMap& issues, const std::vector<std::pair<PlanEntry, std::size_t>>& local_entries);
// Appends the id and, depth first, its open local dependencies (walked with a stack).
void collect_unsatisfied_local_issue_ids(std::string_view issue_id, const IssueMap& issues,
                                         std::vector<std::string>& ids, std::unordered_set<std::string>& seen);
// Appends the issue's entry after those of its open local dependencies (walked with a stack).
// The sets view ids held by `issue_id`'s owner and by the issues of the map.
void emit_with_blockers(std::string_view issue_id, const IssueMap& issues, std::vector<PlanEntry>& out,
                        std::unordered_set<std::string_view>& emitted, std::unordered_set<std::string_view>& visiting);

// 0 urgent, 1 important, 2 mid, 3 none, 4 later.
std::uint8_t tier_rank(const std::vector<std::string>& labels);

struct ReadyFront {
  std::uint8_t rank = 3;
  PlanEntry entry;
  ResolvedPlanItem item;
};
std::optional<ReadyFront> ready_front(const std::vector<PlanEntry>& entries, const IssueResolver& resolver,
                                      const IssueMap& issues);

// ----- next item ----------------------------------------------------------------------

struct PlanNextItem {
  std::string project_key;
  std::string issue_id;
  std::string title;
  Status status = Status::Active;
  PlanExecutionState execution_state = PlanExecutionState::Open;
  bool from_fallback = false;
  std::optional<std::string> tier;
  std::string source_plan;
  bool cross_plan = false;
  std::optional<std::string> urgent_via;

  static PlanNextItem make(const PlanEntry& entry, const ResolvedPlanItem& item, bool from_fallback,
                           std::string source_plan, bool cross_plan);

  friend bool operator==(const PlanNextItem&, const PlanNextItem&) = default;
};

struct FallbackPlan {
  std::vector<PlanEntry> entries;
  std::string name;
};

// With `own_issues`, the project's own issues as the caller loaded them (their statuses,
// dependencies, labels and titles suffice) instead of a load of its own.
std::optional<PlanNextItem> plan_next(const std::filesystem::path& root,
                                      const std::vector<model_types::Issue>* own_issues = nullptr);
std::optional<PlanNextItem> select_next_plan_item_with_resolver(const std::vector<PlanEntry>& entries,
                                                                std::string_view active_label,
                                                                const std::optional<FallbackPlan>& fallback,
                                                                const IssueResolver& resolver, const IssueMap& issues);
struct Blocker {
  PlanEntry entry;
  ResolvedPlanItem item;
};
// The first ready, unshelved issue standing in the way of a blocked one (walked with a stack).
std::optional<Blocker> find_ready_urgent_blocker(const IssueResolver& resolver, const ResolvedPlanItem& blocked,
                                                 std::unordered_set<std::string>& visited);

// ----- views --------------------------------------------------------------------------

struct PlanItemView {
  std::string project_key;
  std::string issue_id;
  std::string title;
  Status status = Status::Active;
  PlanExecutionState execution_state = PlanExecutionState::Missing;
  std::vector<std::string> blocked_by;

  friend bool operator==(const PlanItemView&, const PlanItemView&) = default;
};

struct PlanView {
  std::string active_plan;
  std::vector<PlanItemView> items;
  std::optional<PlanNextItem> next;

  friend bool operator==(const PlanView&, const PlanView&) = default;
};

struct PlanSummary {
  std::string name;
  bool active = false;
  bool archived = false;
  bool is_default = false;  // "default" in JSON
  std::uint64_t entries = 0;
  std::uint64_t open = 0;
  std::uint64_t done = 0;

  friend bool operator==(const PlanSummary&, const PlanSummary&) = default;
};

PlanView build_plan_view(const std::filesystem::path& root, std::string_view name,
                         const std::vector<PlanEntry>& entries);
// The numbered listing of the plan in derived order, as text and printed on standard output.
std::string plan_entries_text(const std::filesystem::path& root, const std::vector<PlanEntry>& entries);
void show_plan_entries(const std::filesystem::path& root, const std::vector<PlanEntry>& entries);

void to_json(base::json::Json& out, const PlanNextItem& item);
void to_json(base::json::Json& out, const PlanItemView& item);
void to_json(base::json::Json& out, const PlanView& view);
void to_json(base::json::Json& out, const PlanSummary& summary);

}  // namespace olvet::model::cli::plan_ops
