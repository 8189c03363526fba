#pragma once
// The issue records that the list and show tools return, their fixed orders, the ownership
// presentation that the dashboard compares to decide whether to draw again, and the text
// list, card and heatmap printed from them.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/src/enum_words.hpp"
#include "src/model/cli/query.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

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

// The matching issues in list order, with the counts of every issue of the project.
struct IssueList {
  model_types::Stats stats;
  std::vector<model_types::Issue> issues;

  friend bool operator==(const IssueList&, const IssueList&) = default;
};

// One issue with what a reader needs to act on it.
struct IssueView {
  model_types::Issue issue;
  OwnershipPresentation ownership;
  std::vector<std::string> supersedes;  // issues naming this one as replacement, project order
  bool scope_complete = false;
  std::vector<std::string> scope_missing;
  bool resolution_complete = false;
  std::vector<std::string> resolution_missing;
  bool umbrella_ready = false;  // has children, all Done, and is not Done itself

  friend bool operator==(const IssueView&, const IssueView&) = default;
};

// The counts of the issues by status, and their number.
model_types::Stats issue_stats(const std::vector<model_types::Issue>& issues);

IssueList issue_list(const workspace::Workspace& ws, const query::IssueQuery& query, bool by_document);

// Nothing when no issue has exactly this id. The viewer is the current person, if any.
std::optional<IssueView> issue_view(const workspace::Workspace& ws, std::string_view id);

OwnershipPresentation ownership_presentation(const model_types::Issue& issue,
                                             const std::vector<model_types::Person>& people,
                                             const std::optional<std::string>& viewer);

// The registered person's trimmed name, else the id itself.
std::string person_label(const std::vector<model_types::Person>& people, std::string_view user_id);

// Keys in declaration order; "person_id" left out when absent.
void to_json(nlohmann::ordered_json& out, const OwnershipPresentation& presentation);
void to_json(nlohmann::ordered_json& out, const IssueList& list);
void to_json(nlohmann::ordered_json& out, const IssueView& view);

// The text list: compact rows, or a header and rows under a heading per status (per
// document with `by_document`). What `issue_list` gives, printed without copying the issues.
void cli_list_with_mode(const workspace::Workspace& ws, const query::IssueQuery& query, bool by_document,
                        bool compact, std::ostream& out);

// One line per record file the load set aside as unreadable, naming the file, the
// record and what to run; with `issue_id`, only that issue's file.
std::string quarantine_notice(const workspace::Workspace& ws, std::string_view issue_id = {});

// The issue card, or on `err` why there is none: quarantined (see above) or "Issue {} not found".
void cli_show(const workspace::Workspace& ws, std::string_view id, std::ostream& out, std::ostream& err);

// Each source path with a bar of the issues naming it, most named first.
void cli_heatmap(const workspace::Workspace& ws, std::ostream& out);

}  // namespace olvet::model::cli::render

namespace base::enum_words {
template <>
struct EnumWords<olvet::model::cli::render::OwnershipState> {
  static constexpr std::string_view name = "OwnershipState";
  static constexpr std::array<std::string_view, 4> words = {"available", "mine", "other", "done"};
};
template <>
struct EnumWords<olvet::model::cli::render::OwnershipAction> {
  static constexpr std::string_view name = "OwnershipAction";
  static constexpr std::array<std::string_view, 4> words = {"start", "stop", "handoff", "takeover"};
};
}  // namespace base::enum_words
