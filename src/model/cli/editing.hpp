#pragma once
// Editing the given fields of one issue, and the reference checks that every writer of
// issues (edit, new, decompose, batch, the tools) shares.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/src/result.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli {

// One optional text per field option of the edit command; absent leaves the field alone.
struct EditArgs {
  std::optional<std::string> title{};
  std::optional<std::string> title_file{};
  std::optional<std::string> status{};
  std::optional<std::string> labels{};
  std::optional<std::string> files{};
  std::optional<std::string> links{};
  std::optional<std::string> depends_on{};
  std::optional<std::string> decisions{};
  std::optional<std::string> description{};
  std::optional<std::string> description_file{};
  std::optional<std::string> resolution{};
  std::optional<std::string> resolution_file{};
  std::optional<std::string> file{};
  std::optional<std::string> owner{};  // empty clears the owner

  friend bool operator==(const EditArgs&, const EditArgs&) = default;
};

}  // namespace olvet::model::cli

namespace olvet::model::cli::editing {

struct EditOutcome {
  std::string id;
  std::vector<std::string> warnings{};
  bool tier_invalidated = false;

  friend bool operator==(const EditOutcome&, const EditOutcome&) = default;
};

// {"id", "warnings" (left out when empty), "tier_invalidated"}, in that order.
void to_json(nlohmann::ordered_json& out, const EditOutcome& outcome);

// Applies the given fields and saves; the first error is returned and nothing is saved.
base::Result<EditOutcome> cli_edit(workspace::Workspace& ws, std::string_view id, const EditArgs& args);

// The inline text or the file's text (never both); nothing when neither is given.
base::Result<std::optional<std::string>> resolve_text_input(std::string_view label,
                                                            const std::optional<std::string>& inline_text,
                                                            const std::optional<std::string>& file);

// Each ref a local issue id of the workspace (or `own_id`) or a cross-project ref of a
// registered linked project.
base::Status validate_reference_values(const workspace::Workspace& ws, std::string_view own_id,
                                       const std::vector<std::string>& refs, std::string_view label);

// Each ref the exact id of a decision of the workspace that is not superseded.
base::Status validate_decision_refs(const workspace::Workspace& ws, const std::vector<std::string>& refs);

// One warning per current decision ref of the issue that the new list drops while it
// still names a live decision.
std::vector<std::string> dropped_accepted_decision_links(const workspace::Workspace& ws, std::string_view issue_id,
                                                         const std::vector<std::string>& new_refs);

}  // namespace olvet::model::cli::editing
