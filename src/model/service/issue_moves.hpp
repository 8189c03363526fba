#pragma once
// The single-purpose issue operations: rename an id, move issues to another document,
// land (mark Done after the contract checks), delete, and the comments of an issue. Each
// checks every argument before it changes anything and finds issues by exact id; none
// saves.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::service {

// The new id is stored trimmed; links and dependencies naming the old id exactly follow it.
base::Status rename_issue_id(std::vector<model_types::Issue>& issues, std::string_view old_id,
                             std::string_view new_id);

// The number of issues whose document became the (normalised) target.
base::Result<std::size_t> move_issues(std::vector<model_types::Issue>& issues, const std::vector<std::string>& ids,
                                      std::string_view target);

// Done, once both contracts are complete.
base::Status land_issue_by_id(std::vector<model_types::Issue>& issues, std::string_view id);

base::Result<model_types::Issue> delete_issue_by_id(std::vector<model_types::Issue>& issues, std::string_view id);

// Comment indexes are zero-based positions in the issue's comment list.
base::Result<model_types::Comment> add_comment_by_id(std::vector<model_types::Issue>& issues, std::string_view id,
                                                     std::string_view author, std::string_view text);
base::Result<model_types::Comment> edit_comment_by_id(std::vector<model_types::Issue>& issues, std::string_view id,
                                                      std::size_t index, std::string_view text);
base::Result<model_types::Comment> delete_comment_by_id(std::vector<model_types::Issue>& issues, std::string_view id,
                                                        std::size_t index);

}  // namespace olvet::model::service
