#pragma once
// Issue creation: a request checked in full, then built into an Issue with a fresh id, and
// the retired issues whose titles resemble the new one.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::service {

struct NewIssueInput {
  std::string title;
  std::string category;
  std::vector<std::string> labels;
  std::string description;
  std::string target_file;
  model_types::Status status = model_types::Status::Backlog;
};

// A Declined issue whose title shares words with a new one.
struct RetiredMatch {
  std::string id;
  std::string title;

  friend bool operator==(const RetiredMatch&, const RetiredMatch&) = default;
};

struct CreateOutcome {
  std::string id;
  std::string title;
  model_types::Status status = model_types::Status::Backlog;
  std::vector<RetiredMatch> similar_retired;  // best first, at most kMaxRetiredMatches

  friend bool operator==(const CreateOutcome&, const CreateOutcome&) = default;
};

inline constexpr std::size_t kMinSharedTokens = 2;
inline constexpr std::size_t kMaxRetiredMatches = 5;
inline constexpr std::size_t kMinTokenChars = 4;

// {"id", "title"}.
void to_json(nlohmann::ordered_json& out, const RetiredMatch& match);
// {"id", "title", "status", "similar_retired"}, the last left out when empty.
void to_json(nlohmann::ordered_json& out, const CreateOutcome& outcome);

// The words of the text (runs of Unicode letters and numbers) of at least four code points,
// fully lower-cased.
std::unordered_set<std::string> significant_tokens(std::string_view text);

// Declined issues sharing at least two significant tokens with the title: most shared first,
// ties by id in byte order, at most five.
std::vector<RetiredMatch> similar_retired_issues(const std::vector<model_types::Issue>& issues, std::string_view title);
// The same over every issue of the workspace's store, those it did not load included.
std::vector<RetiredMatch> similar_retired_issues(const workspace::Workspace& ws, std::string_view title);

// The title and document-target checks alone.
base::Status validate_new_issue_input(const NewIssueInput& input);

// The checked issue with a new id; the workspace's issue list is left alone.
base::Result<model_types::Issue> build_issue(const workspace::Workspace& ws, const NewIssueInput& input);

// Builds the issue, keeps it the only Active one when it is Active, and appends it.
base::Result<CreateOutcome> create_issue(workspace::Workspace& ws, const NewIssueInput& input,
                                         std::vector<std::string> decision_refs, std::vector<std::string> depends_on);

}  // namespace olvet::model::service
