#pragma once
// The `plan` commands on the active work plan (shared operations that return values for
// the tool server, and command-line wrappers that print their lines), and bulk-change
// plan files: documents of moves over the issues of a project, read, evaluated, applied
// and generated. The two share only the word "plan".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/cli/reported.hpp"
#include "src/model/plan.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::cli::plan::eval {

// The selector of an action; an absent key or an empty list is no condition.
struct PlanMatch {
  std::vector<std::string> ids;
  std::optional<std::string> doc;
  std::vector<std::string> statuses;
  std::vector<std::string> labels_all;
  std::vector<std::string> labels_any;
  std::optional<std::string> text;

  friend bool operator==(const PlanMatch&, const PlanMatch&) = default;
};

}  // namespace olvet::model::cli::plan::eval

namespace olvet::model::cli::plan {

struct PlanAction {
  std::string type;
  std::optional<std::string> to;
  std::optional<eval::PlanMatch> match;

  friend bool operator==(const PlanAction&, const PlanAction&) = default;
};

}  // namespace olvet::model::cli::plan

namespace olvet::model::cli {

// A bulk-change plan file.
struct Plan {
  std::uint32_t version = 0;
  std::vector<plan::PlanAction> action;

  friend bool operator==(const Plan&, const Plan&) = default;
};

struct PlanKind {
  enum Value { Rebalance, Archive };
  Value value = Rebalance;

  // "rebalance" or "archive", trimmed, ASCII case ignored.
  static base::Result<PlanKind> from_str(std::string_view text);
  friend bool operator==(const PlanKind&, const PlanKind&) = default;
};

}  // namespace olvet::model::cli

namespace olvet::model::cli::plan {

using WorkEntry = model::plan::PlanEntry;

// ----- entries of the active plan -------------------------------------------------------

// Trimmed; "local/<id>" when there is no "/".
std::string normalize_plan_ref(std::string_view ref);

struct PlanAnchor {
  std::string anchor;
  bool after = false;
};

struct PlanEntryOutcome {
  std::string project_key;
  std::string issue_id;
  std::string active_plan;
  bool changed = false;

  friend bool operator==(const PlanEntryOutcome&, const PlanEntryOutcome&) = default;
};

struct PlanSetOutcome {
  std::string active_plan;
  bool wholesale_replacement = false;

  friend bool operator==(const PlanSetOutcome&, const PlanSetOutcome&) = default;
};

base::Result<PlanEntryOutcome> plan_add_entry(const std::filesystem::path& root, std::string_view ref,
                                              const std::optional<PlanAnchor>& anchor);
base::Result<PlanEntryOutcome> plan_move_entry(const std::filesystem::path& root, std::string_view ref,
                                               std::string_view anchor, bool after);
base::Result<PlanEntryOutcome> plan_remove_entry(const std::filesystem::path& root, std::string_view ref);
// The label of the cleared plan.
base::Result<std::string> plan_clear_entries(const std::filesystem::path& root);
base::Result<PlanSetOutcome> plan_set_active(const std::filesystem::path& root, const std::vector<std::string>& refs);

base::Status cli_plan_add(const std::filesystem::path& root, std::string_view ref);
base::Status cli_plan_add_at(const std::filesystem::path& root, std::string_view ref, std::string_view anchor,
                             bool after);
base::Status cli_plan_move(const std::filesystem::path& root, std::string_view ref, std::string_view anchor,
                           bool after);
base::Status cli_plan_remove(const std::filesystem::path& root, std::string_view ref);
// Prints its own failure line; nothing on success, else the failure it reported.
std::optional<cli::ReportedFailure> cli_plan_clear(const std::filesystem::path& root);
base::Status cli_plan_set(const std::filesystem::path& root, const std::vector<std::string>& refs);

// ----- listing, creation, population -----------------------------------------------------

void cli_plan_list_plans(const std::filesystem::path& root, bool all);
base::Status cli_plan_new_plan(const std::filesystem::path& root, std::string_view name);
void cli_plan_show(const std::filesystem::path& root);
void cli_plan_next(const std::filesystem::path& root);
// Puts the live issues carrying every label of the comma list in front of the active plan,
// in dependency-safe order; the active label and the number of issues selected.
base::Result<std::pair<std::string, std::size_t>> plan_populate(const std::filesystem::path& root,
                                                                const std::optional<std::string>& labels);
base::Status cli_plan_populate(const std::filesystem::path& root, const std::optional<std::string>& labels);

// ----- bulk-change plan files --------------------------------------------------------------

// The TOML reader's own message on any problem.
base::Result<cli::Plan> read_plan_text(std::string_view text);
base::Result<std::string> write_plan_text(const cli::Plan& plan);

// `olvet apply <path> [--dry-run]`: all or nothing, one save.
base::Status cli_apply(workspace::Workspace& ws, std::string_view path, bool dry_run);
// The plan's TOML text, to print as it is.
base::Result<std::string> cli_generate_plan(const workspace::Workspace& ws, cli::PlanKind kind);

}  // namespace olvet::model::cli::plan

namespace olvet::model::cli::plan::eval {

struct PlanPreview {
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::string>> moves;  // (issue id, normalised target)
  std::uint64_t action_count = 0;
  std::uint64_t match_count = 0;
  std::uint64_t conflict_count = 0;

  friend bool operator==(const PlanPreview&, const PlanPreview&) = default;
};

bool selects(const PlanAction& action, const model_types::Issue& issue);
std::vector<std::string> find_missing_ids(const workspace::Workspace& ws, const PlanMatch& match);
// Changes nothing.
base::Result<PlanPreview> evaluate_plan(const workspace::Workspace& ws, const cli::Plan& plan);

}  // namespace olvet::model::cli::plan::eval

namespace olvet::model::cli::plan::build {

std::vector<PlanAction> build_archive_plan(const workspace::Workspace& ws);
std::vector<PlanAction> build_rebalance_plan(const workspace::Workspace& ws);
std::vector<std::string> docs_with_issues(const workspace::Workspace& ws);

}  // namespace olvet::model::cli::plan::build
