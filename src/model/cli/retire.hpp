#pragma once
// The commands that end an issue's life: delete (after a confirmation), shelve, decline
// and supersede; and the move of issues to another document. Each works on a loaded Workspace, looks the issue up by its exact id and
// saves the Workspace itself; a failure leaves the store as it was.

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/cli/query.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::cli::retire {

// Unless forced, asks on `out` and reads one line of `in`; only "y" or "yes" (trimmed, any
// ASCII case) deletes. A cancelled prompt prints "Deletion cancelled." and succeeds.
base::Status cli_delete(workspace::Workspace& ws, std::string_view id, bool force, std::istream& in,
                        std::ostream& out);

// Worktree, branch and ownership stay as they are.
base::Status cli_shelve(workspace::Workspace& ws, std::string_view id, std::string_view reason);

// Decline and supersede end in finalize_retirement; true when an execution worktree of the
// issue was removed. A failed clean-up leaves the issue as it was, in memory and in the store.
base::Result<bool> cli_decline(workspace::Workspace& ws, const std::filesystem::path& project_path,
                               std::string_view id, std::string_view reason);
base::Result<bool> cli_supersede(workspace::Workspace& ws, const std::filesystem::path& project_path,
                                 std::string_view id, std::string_view replacement, std::string_view reason);

// After the issue was retired in memory: removes its worktree (refusing uncommitted work)
// and releases its ownership when the acting person owns it, saves, then deletes its
// execution branch when merged. Another person's issue keeps worktree, branch and owner.
base::Result<bool> finalize_retirement(workspace::Workspace& ws, const std::filesystem::path& project_path,
                                       std::string_view id);

// Sets the owning document of the given ids, or, with no ids, of every issue the query
// selects; saves even when nothing was selected. The number of issues moved.
base::Result<std::size_t> cli_move(workspace::Workspace& ws, const query::IssueQuery& query,
                                   const std::vector<std::string>& ids, std::string_view target);

}  // namespace olvet::model::cli::retire
