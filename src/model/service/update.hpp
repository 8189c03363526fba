#pragma once
// Edits of an existing issue through a patch of optional field changes, and the rules of
// routine issues: the label "routine" stands only while the four shape facts recorded
// about the issue's description, files and decision references are still true.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::service {

// Every field optional; an absent field leaves the issue's value alone.
struct IssuePatch {
  std::optional<std::string> title = std::nullopt;
  std::optional<std::vector<std::string>> labels = std::nullopt;
  std::optional<std::vector<std::string>> files = std::nullopt;
  std::optional<std::vector<std::string>> links = std::nullopt;
  std::optional<std::vector<std::string>> depends_on = std::nullopt;
  std::optional<std::vector<std::string>> decision_refs = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::string> resolution = std::nullopt;
  std::optional<std::string> target_file = std::nullopt;
  std::optional<std::string> base_commit = std::nullopt;
  std::optional<std::string> started_at = std::nullopt;
  std::optional<model_types::Status> status = std::nullopt;

  friend bool operator==(const IssuePatch&, const IssuePatch&) = default;
};

// Checks the whole patch, then applies it to the first issue of the id; setting an issue
// Active moves every other Active issue to Backlog. Nothing changes on failure.
base::Status update_issue_by_id(std::vector<model_types::Issue>& issues, std::string_view id,
                                const IssuePatch& patch);

// Applies without any check, then brings the timestamps in step with the status.
void apply_issue_patch(model_types::Issue& issue, const IssuePatch& patch);

// At most one issue is Active: every other Active issue goes back to Backlog.
void demote_other_active(std::vector<model_types::Issue>& issues, std::string_view keep_id);

// True when the issue is labelled routine, carries shape facts, and the patch changes its
// description (trimmed), files or decision references.
bool patch_invalidates_shape(const model_types::Issue& issue, const IssuePatch& patch);

// The first fact of each key gives mechanical, closed, decisive and ordinary.
bool issue_shape_is_routine(const std::vector<model_types::ExtraFieldPair>& extra_fields);

// Drops every entry keyed by one of the four shape facts.
void clear_issue_shape_facts(std::vector<model_types::ExtraFieldPair>& extra_fields);

}  // namespace olvet::model::service
