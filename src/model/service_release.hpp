#pragma once
// The project's release version: configured as one source file of the repository (a
// Cargo manifest, an npm manifest or a plain text file), read from it, compared, and
// bumped together with the matching entry of a neighbouring Cargo.lock. And the
// milestones that group issues towards a release: creating, closing and linking them,
// their release readiness, summary and release notes. Nothing here saves.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::plan {
struct AllPlans;
}

namespace olvet::model::service_release {

using VersionSourceKind = model_types::VersionSourceKind;
using VersionTriple = std::array<std::uint64_t, 3>;

struct CargoLockUpdate {
  std::filesystem::path lock_path;
  std::string previous;
  std::string next;

  friend bool operator==(const CargoLockUpdate&, const CargoLockUpdate&) = default;
};

// The source must lie inside the repository that holds the workspace: the stored value
// is shared by every clone, so a path leading out would let a store commit choose
// which of another user's files a bump rewrites.
base::Status set_version_config(workspace::Workspace& workspace, std::string_view source_file,
                                std::string_view kind);
std::filesystem::path version_source_path(const workspace::Workspace& workspace, std::string_view source_file);
base::Result<std::string> read_version(const workspace::Workspace& workspace);
base::Result<std::string> read_version_from_path(const std::filesystem::path& path, VersionSourceKind kind);
// The version taken from already-read text (the reading rule without the file).
base::Result<std::string> read_version_from_text(std::string_view text, VersionSourceKind kind);

base::Result<VersionTriple> parse_semver(std::string_view text);
std::optional<std::vector<std::uint64_t>> parse_version_numbers(std::string_view text);

base::Result<std::string> bump_version(const workspace::Workspace& workspace, std::string_view target, bool dry_run);
base::Result<std::string> render_version_contents(const std::filesystem::path& path, VersionSourceKind kind,
                                                  std::string_view target, std::string_view bytes);
base::Result<std::optional<CargoLockUpdate>> cargo_lock_update(const std::filesystem::path& manifest,
                                                               VersionSourceKind kind, std::string_view current,
                                                               std::string_view target);
base::Result<std::string> extract_cargo_package_name(std::string_view manifest);
std::optional<std::string> replace_cargo_lock_package_version(std::string_view lock, std::string_view package,
                                                              std::string_view current, std::string_view target);

// ----- milestones ----------------------------------------------------------------

struct NewMilestoneInput {
  std::string title;
  std::optional<std::string> target_version;
};

// The active named plan that finishing an issue completes.
struct CompletedPlan {
  std::string id;
  std::string name;

  friend bool operator==(const CompletedPlan&, const CompletedPlan&) = default;
};

// An Open milestone with the next id of the workspace; the caller adds it.
base::Result<model_types::Milestone> build_milestone(const workspace::Workspace& workspace,
                                                     const NewMilestoneInput& input);
base::Status close_milestone(std::vector<model_types::Milestone>& milestones, std::string_view milestone_id);
base::Status link_issue_to_milestone(workspace::Workspace& workspace, std::string_view issue_id,
                                     std::string_view milestone_id);
// Refused, naming them, while any issue of the milestone is not Done (Declined counts as open).
base::Status check_release_readiness(const workspace::Workspace& workspace, std::string_view milestone_id);
// The readiness line, version guidance and release notes draft.
base::Result<std::string> release_readiness_report(const workspace::Workspace& workspace,
                                                   std::string_view milestone_id);
base::Result<std::string> milestone_completion_summary(const workspace::Workspace& workspace,
                                                       std::string_view milestone_id);
// One line per Done issue, in list order.
std::string release_notes_draft_for_issues(const std::vector<model_types::Issue>& issues);
// Only an active named plan counts; the issue being finished counts as done.
std::optional<CompletedPlan> active_plan_completion_after_issue_done(const plan::AllPlans& plans,
                                                                     const std::vector<model_types::Issue>& issues,
                                                                     std::string_view finishing_issue_id);
// The same over every issue of the workspace's store (`Workspace::issue_brief`).
std::optional<CompletedPlan> active_plan_completion_after_issue_done(const plan::AllPlans& plans,
                                                                     const workspace::Workspace& ws,
                                                                     std::string_view finishing_issue_id);

}  // namespace olvet::model::service_release
