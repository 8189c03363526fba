#pragma once
// The fixed orders of the issue list and the file heatmap, and the ownership presentation
// that the dashboard compares to decide whether to draw again.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/model/cli/query.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::cli::render {

// The issues the query selects, sorted stably: by status (Active, Backlog, Done, Declined),
// then by id sort key; with `by_document`, by the stored document name instead of status.
std::vector<const model_types::Issue*> sorted_issues(const std::vector<model_types::Issue>& issues,
                                                     const query::IssueQuery& query, bool by_document);

// (path, ids of the issues naming it).
using HeatmapRow = std::pair<std::string, std::vector<std::string>>;

// The rows of the file heatmap, most issues first; equal counts keep the map's path order.
std::vector<HeatmapRow> heatmap_rows(const std::map<std::string, std::vector<std::string>>& heatmap);

enum class OwnershipState { Available, Mine, Other, Done };
enum class OwnershipAction { Start, Stop, Handoff, Takeover };

// An issue's ownership as one viewer sees it. Equal when every field is, the order of the
// actions included.
struct OwnershipPresentation {
  OwnershipState state = OwnershipState::Available;
  std::string label;
  std::optional<std::string> person_id;
  std::uint64_t ownership_epoch = 0;
  std::vector<OwnershipAction> allowed_actions;

  friend bool operator==(const OwnershipPresentation&, const OwnershipPresentation&) = default;
};

}  // namespace olvet::model::cli::render
