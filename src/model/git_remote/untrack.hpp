#pragma once
// The doctor's repair of an older layout that committed `.olvet/` into the
// integration branch: one commit on that branch drops it from the tracked files,
// built in a temporary index, with every working file left in place.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::git_remote::untrack {

inline constexpr std::string_view untrack_commit_message = "chore(olvet): doctor untrack in-tree .olvet store (DURA-05)";

// Removes `.olvet` from the real index and from the integration branch with one
// commit; refuses on a detached HEAD or another branch. The branch moves only while it
// still holds the commit the new one was built on.
base::Status untrack_legacy_store_in_tree(const std::filesystem::path& root);

// `git -C root args...` (hooks off) with GIT_INDEX_FILE naming the index when given,
// bounded by the local limit: the trimmed standard output, or "git {label} failed: {}".
base::Result<std::string> seam_capture(const std::filesystem::path& root, const std::vector<std::string>& args,
                                       const std::optional<std::filesystem::path>& index_file);

}  // namespace olvet::model::git_remote::untrack
