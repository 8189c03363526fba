/*
 * Edits a caller's list of issues in place, with private helpers supplying the shared checks,
 * lookups and error texts. Landing is the longest path: check_contract runs on the description and
 * then on the resolution, and a LandContract tells it what to print when either is blank or
 * incomplete. Editing and deleting a comment both go through issue_with_comment, which turns an id
 * and an index into a checked pointer. Removed issues and comments are handed back by value, so
 * the caller can still show them.
 */
#include "src/model/service/issue_moves.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/unicode.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/model_time.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/service/validation.hpp"

namespace olvet::model::service {

namespace cv = contract_validation;
using model_types::Comment;
using model_types::Issue;
using model_types::Status;

namespace {

base::Status check_issue_id(std::string_view id) {
  if (!model_ids::is_valid_issue_id(id)) return base::error(fmt::format("Malformed issue id '{}'", id));
  return base::ok();
}

// The first issue with exactly this id, or null. The pointer leads into the vector and holds only
// until an issue is added or erased.
Issue* find_issue(std::vector<Issue>& issues, std::string_view id) {
  const auto found = std::find_if(issues.begin(), issues.end(), [&](const Issue& issue) { return issue.id == id; });
  return found == issues.end() ? nullptr : &*found;
}

base::Error issue_not_found(std::string_view id) { return base::error(fmt::format("Issue {} not found", id)); }

base::Status check_comment_text(std::string_view text) {
  if (base::unicode::is_blank(text)) return base::error("Comment text must not be empty");
  return base::ok();
}

// On success the pointer is not null and the index is in range, so callers use both without
// another test. An issue without comments refuses every index, 0 included.
base::Result<Issue*> issue_with_comment(std::vector<Issue>& issues, std::string_view id, std::size_t index) {
  Issue* issue = find_issue(issues, id);
  if (issue == nullptr) return issue_not_found(id);
  if (index >= issue->comments.size()) {
    return base::error(fmt::format("Comment index {} out of range for {}", index, id));
  }
  return issue;
}

// What the land refusal says about one contract: its name, its labels and the edit option
// that supplies it.
struct LandContract {
  std::string_view name;
  // Held by reference, so the labels must outlive the record.
  const cv::ContractFields& labels;
  std::string_view field;
  std::string_view option;
};

// The numbered placeholders let the id appear twice, in the first sentence and in the command to
// run. For the scope contract, field gives "issue has no description" and name gives "A valid
// Scope Contract".
std::string missing_contract_message(std::string_view id, const LandContract& contract) {
  return fmt::format(
      "Cannot land {0}: issue has no {1}.\n\nA valid {2} uses this exact syntax:\n\n{3}\n\nAdd it with:\n  olvet edit "
      "{0} {4} <file>",
      id, contract.field, contract.name, cv::contract_example(contract.labels), contract.option);
}

std::string incomplete_contract_message(std::string_view id, const LandContract& contract, std::string_view text,
                                        const std::vector<std::string>& missing) {
  return fmt::format(
      "Cannot land {0}: incomplete {1}.\n\nMissing:\n{2}\n\nA valid {1} uses this exact syntax:\n\n{3}\n\nUse:\n  "
      "olvet edit {0} {4} <file>",
      id, contract.name, cv::missing_fields_report(text, missing), cv::contract_example(contract.labels),
      contract.option);
}

// Blank text is answered before the validator runs, so the user reads that the field is absent
// rather than a list of all its missing parts. The validator comes in as a function pointer, which
// lets both contracts share this path.
base::Status check_contract(std::string_view id, const LandContract& contract, std::string_view text,
                            cv::ContractCheck (*validate)(std::string_view)) {
  if (base::unicode::is_blank(text)) return base::error(missing_contract_message(id, contract));
  const cv::ContractCheck check = validate(text);
  if (!check.complete) return base::error(incomplete_contract_message(id, contract, text, check.missing));
  return base::ok();
}

}  // namespace

base::Status rename_issue_id(std::vector<Issue>& issues, std::string_view old_id, std::string_view new_id) {
  if (!model_ids::is_valid_issue_id(old_id)) return base::error(fmt::format("Malformed source id '{}'", old_id));
  // The two ids face different tests: the source needs only to be a valid id, while the target
  // must also parse as a categorical one.
  if (!model_ids::parse_categorical_issue_id(new_id)) {
    return base::error(fmt::format("Target id '{}' must be a categorical id (e.g. ISS-42)", new_id));
  }
  // Stored trimmed: an id with surrounding white space is one no exact lookup finds.
  const std::string target = base::unicode::trim(new_id);
  if (find_issue(issues, old_id) == nullptr) return base::error(fmt::format("Issue '{}' not found", old_id));
  // This also refuses renaming an issue to its own id, because the issue itself is found under the
  // target.
  if (find_issue(issues, target) != nullptr) return base::error(fmt::format("Issue '{}' already exists", target));
  for (auto& issue : issues) {
    if (issue.id == old_id) issue.id = target;
    // Whole elements are replaced where they stand, so order is kept: when ISS-1 becomes ISS-42,
    // the links ISS-1, ISS-12 become ISS-42, ISS-12.
    std::replace(issue.links.begin(), issue.links.end(), std::string(old_id), target);
    std::replace(issue.depends_on.begin(), issue.depends_on.end(), std::string(old_id), target);
  }
  return base::ok();
}

base::Result<std::size_t> move_issues(std::vector<Issue>& issues, const std::vector<std::string>& ids,
                                      std::string_view target) {
  auto normalized = validation::validate_document_target(target);
  if (!normalized.ok()) return normalized.error();
  for (const auto& id : ids) {
    if (auto valid = check_issue_id(id); !valid.ok()) return valid.error();
  }
  // Unknown ids are gathered instead of refused at the first one, so a single message names them
  // all.
  std::vector<std::string_view> unknown;
  for (const auto& id : ids) {
    if (find_issue(issues, id) == nullptr) unknown.push_back(id);
  }
  if (!unknown.empty()) return base::error(fmt::format("Unknown issue id(s): {}", fmt::join(unknown, ", ")));
  // Counts issues, not requested ids: asking for ISS-1 twice moves one issue. An issue already in
  // the target document is counted too.
  std::size_t moved = 0;
  for (auto& issue : issues) {
    if (std::find(ids.begin(), ids.end(), issue.id) == ids.end()) continue;
    issue.source_file = *normalized;
    ++moved;
  }
  return moved;
}

base::Status land_issue_by_id(std::vector<Issue>& issues, std::string_view id) {
  if (auto valid = check_issue_id(id); !valid.ok()) return valid;
  Issue* issue = find_issue(issues, id);
  if (issue == nullptr) return issue_not_found(id);
  // Refusing a second landing keeps this call from touching the timestamps of an issue that is
  // already done.
  if (issue->status == Status::Done) return base::error(fmt::format("Issue {} is already done", id));
  static const LandContract kScope{"Scope Contract", cv::SCOPE_CONTRACT_FIELDS, "description", "--description-file"};
  static const LandContract kResolution{"Resolution Contract", cv::RESOLUTION_CONTRACT_FIELDS, "resolution",
                                        "--resolution-file"};
  // The scope is checked first, so when both contracts are lacking only the scope is reported, and
  // the resolution comes up on the next try.
  if (auto scope = check_contract(id, kScope, issue->description, cv::validate_scope_contract); !scope.ok()) {
    return scope;
  }
  if (auto resolution = check_contract(id, kResolution, issue->resolution, cv::validate_resolution_contract);
      !resolution.ok()) {
    return resolution;
  }
  // The status is set before the sync, so the sync sees the issue as Done.
  issue->status = Status::Done;
  model_time::sync_issue_timestamps(*issue, model_time::current_recorded_at());
  return base::ok();
}

base::Result<Issue> delete_issue_by_id(std::vector<Issue>& issues, std::string_view id) {
  if (auto valid = check_issue_id(id); !valid.ok()) return valid.error();
  const auto found = std::find_if(issues.begin(), issues.end(), [&](const Issue& issue) { return issue.id == id; });
  if (found == issues.end()) return issue_not_found(id);
  // Moved out before the erase, which destroys or overwrites the element that found points at.
  Issue removed = std::move(*found);
  issues.erase(found);
  return removed;
}

base::Result<Comment> add_comment_by_id(std::vector<Issue>& issues, std::string_view id, std::string_view author,
                                        std::string_view text) {
  if (auto valid = check_issue_id(id); !valid.ok()) return valid.error();
  // The text is checked before the issue is looked up, so blank text is the error reported even
  // when the id is unknown.
  if (auto nonempty = check_comment_text(text); !nonempty.ok()) return nonempty.error();
  Issue* issue = find_issue(issues, id);
  if (issue == nullptr) return issue_not_found(id);
  issue->comments.push_back(
      Comment{base::unicode::trim(author), model_time::current_recorded_at(), base::unicode::trim(text)});
  // The new comment is always last, so its index is the length the list had before the call.
  return issue->comments.back();
}

base::Result<Comment> edit_comment_by_id(std::vector<Issue>& issues, std::string_view id, std::size_t index,
                                         std::string_view text) {
  if (auto valid = check_issue_id(id); !valid.ok()) return valid.error();
  if (auto nonempty = check_comment_text(text); !nonempty.ok()) return nonempty.error();
  auto issue = issue_with_comment(issues, id, index);
  if (!issue.ok()) return issue.error();
  Comment& comment = (*issue)->comments[index];
  // Only the text changes; the author and the recorded time stay those of the first writing.
  comment.text = base::unicode::trim(text);
  return comment;
}

base::Result<Comment> delete_comment_by_id(std::vector<Issue>& issues, std::string_view id, std::size_t index) {
  if (auto valid = check_issue_id(id); !valid.ok()) return valid.error();
  auto issue = issue_with_comment(issues, id, index);
  if (!issue.ok()) return issue.error();
  auto& comments = (*issue)->comments;
  // Later comments move down by one: after index 1 of three is deleted, the old index 2 is the new
  // index 1, so indexes a caller still holds beyond this one are out of date.
  Comment removed = std::move(comments[index]);
  comments.erase(comments.begin() + static_cast<std::ptrdiff_t>(index));
  return removed;
}

}  // namespace olvet::model::service
